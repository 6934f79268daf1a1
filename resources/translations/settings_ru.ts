<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
    <context>
        <name />
        <message id="Large v3 Turbo (~%1)">
            <source>Large v3 Turbo (~%1)</source>
            <translation>Large v3 Turbo (~%1)</translation>
        </message>
        <message id="Tiny (~%1)">
            <source>Tiny (~%1)</source>
            <translation>Tiny (~%1)</translation>
        </message>
        <message id="about.checkForUpdates">
            <source>about.checkForUpdates</source>
            <translation>Проверить обновления…</translation>
        </message>
        <message id="about.poweredBy">
            <source>about.poweredBy</source>
            <translation>Распознавание речи на вашем компьютере на основе</translation>
        </message>
        <message id="about.reportIssue">
            <source>about.reportIssue</source>
            <translation>Сообщить о проблеме</translation>
        </message>
        <message id="about.version %@ (%@)">
            <source>about.version %@ (%@)</source>
            <translation>Версия %1 (%2)</translation>
        </message>
        <message id="autostart.error.removeFailed %@">
            <source>autostart.error.removeFailed %@</source>
            <translation>не удалось удалить файл автозапуска (%1).</translation>
        </message>
        <message id="autostart.error.writeFailed %@">
            <source>autostart.error.writeFailed %@</source>
            <translation>не удалось записать файл автозапуска (%1).</translation>
        </message>
        <message id="settings.field.accessibilityPrompt">
            <source>settings.field.accessibilityPrompt</source>
            <translation>Запрос разрешения для горячей клавиши и вставки</translation>
        </message>
        <message id="settings.field.firstRunGuide">
            <source>settings.field.firstRunGuide</source>
            <translation>Первоначальная настройка пройдена</translation>
        </message>
        <message id="settings.history.clearAll">
            <source>settings.history.clearAll</source>
            <translation>Очистить</translation>
        </message>
        <message id="settings.history.clearConfirm">
            <source>settings.history.clearConfirm</source>
            <translation>Очистить историю</translation>
        </message>
        <message id="settings.history.clearConfirmQuestion">
            <source>settings.history.clearConfirmQuestion</source>
            <translation>Удалить все записи из истории? Это действие нельзя отменить.</translation>
        </message>
        <message id="settings.history.clearConfirmQuestion.withCopies">
            <source>settings.history.clearConfirmQuestion.withCopies</source>
            <translation>Удалить все записи из истории и отложенные повреждённые копии файла истории? Это действие нельзя отменить.</translation>
        </message>
        <message id="settings.history.clearConfirmTitle">
            <source>settings.history.clearConfirmTitle</source>
            <translation>Очистить историю</translation>
        </message>
        <message id="settings.history.count %lld">
            <source>settings.history.count %lld</source>
            <translation>Записей в истории: %1</translation>
        </message>
        <message id="settings.history.view">
            <source>settings.history.view</source>
            <translation>Открыть историю</translation>
        </message>
        <message id="settings.hotkey">
            <source>settings.hotkey</source>
            <translation>Горячая клавиша</translation>
        </message>
        <message id="settings.hotkey.keyCode %lld">
            <source>settings.hotkey.keyCode %lld</source>
            <translation>клавиша %1</translation>
        </message>
        <message id="settings.insertionMode">
            <source>settings.insertionMode</source>
            <translation>После диктовки</translation>
        </message>
        <message id="settings.language">
            <source>settings.language</source>
            <translation>Язык диктовки</translation>
        </message>
        <message id="settings.language.description">
            <source>settings.language.description</source>
            <translation>Автоопределение работает и на коротких фразах, но с заданным языком распознавание точнее.</translation>
        </message>
        <message id="settings.launchAtLogin">
            <source>settings.launchAtLogin</source>
            <translation>Запускать Parlanscribe при входе в систему</translation>
        </message>
        <message id="settings.launchAtLogin.error %@">
            <source>settings.launchAtLogin.error %@</source>
            <translation>Не удалось изменить автозапуск: %1</translation>
        </message>
        <message id="settings.model">
            <source>settings.model</source>
            <translation>Модель</translation>
        </message>
        <message id="settings.model.description">
            <source>settings.model.description</source>
            <translation>Large v3 Turbo распознаёт речь лучше всего. Tiny гораздо быстрее на медленных компьютерах, но ошибается чаще.</translation>
        </message>
        <message id="settings.model.restartRequired">
            <source>settings.model.restartRequired</source>
            <translation>Перезапустите Parlanscribe, чтобы перейти на эту модель; при необходимости она будет загружена.</translation>
        </message>
        <message id="settings.retranscription.description">
            <source>settings.retranscription.description</source>
            <translation>Даёт более точный текст для записей длиннее пяти секунд ценой небольшого ожидания.</translation>
        </message>
        <message id="settings.retranscription.enable">
            <source>settings.retranscription.enable</source>
            <translation>Распознавать всю запись заново после остановки</translation>
        </message>
        <message id="settings.section.autostart">
            <source>settings.section.autostart</source>
            <translation>Автозапуск</translation>
        </message>
        <message id="settings.section.history">
            <source>settings.section.history</source>
            <translation>История</translation>
        </message>
        <message id="settings.section.interface">
            <source>settings.section.interface</source>
            <translation>Интерфейс</translation>
        </message>
        <message id="settings.section.language">
            <source>settings.section.language</source>
            <translation>Язык</translation>
        </message>
        <message id="settings.section.model">
            <source>settings.section.model</source>
            <translation>Модель распознавания</translation>
        </message>
        <message id="settings.section.recording">
            <source>settings.section.recording</source>
            <translation>Запись</translation>
        </message>
        <message id="settings.section.retranscription">
            <source>settings.section.retranscription</source>
            <translation>Финальный проход</translation>
        </message>
        <message id="settings.section.summarization">
            <source>settings.section.summarization</source>
            <translation>Краткое содержание</translation>
        </message>
        <message id="settings.section.textInsertion">
            <source>settings.section.textInsertion</source>
            <translation>Вставка текста</translation>
        </message>
        <message id="settings.section.translation">
            <source>settings.section.translation</source>
            <translation>Перевод</translation>
        </message>
        <message id="settings.section.vad">
            <source>settings.section.vad</source>
            <translation>Обнаружение голоса</translation>
        </message>
        <message id="settings.showIndicator">
            <source>settings.showIndicator</source>
            <translation>Показывать плавающий индикатор</translation>
        </message>
        <message id="settings.showIndicator.description">
            <source>settings.showIndicator.description</source>
            <translation>Во время диктовки небольшая панель показывает распознанный текст у нижнего края экрана.</translation>
        </message>
        <message id="settings.summarization.deleteConfirm %@">
            <source>settings.summarization.deleteConfirm %@</source>
            <translation>Удалить языковую модель %1?</translation>
        </message>
        <message id="settings.summarization.deleteConfirm.detail %@">
            <source>settings.summarization.deleteConfirm.detail %@</source>
            <translation>Её файлы (%1) будут удалены с этого компьютера. Для кратких изложений и переводов модель придётся скачать заново.</translation>
        </message>
        <message id="settings.summarization.deleteModel">
            <source>settings.summarization.deleteModel</source>
            <translation>Удалить</translation>
        </message>
        <message id="settings.summarization.description">
            <source>settings.summarization.description</source>
            <translation>Краткое содержание расшифрованных файлов пишет эта модель на вашем компьютере. Большие модели пишут лучше, но требуют больше памяти.</translation>
        </message>
        <message id="settings.summarization.downloadModel">
            <source>settings.summarization.downloadModel</source>
            <translation>Загрузить</translation>
        </message>
        <message id="settings.summarization.model">
            <source>settings.summarization.model</source>
            <translation>Языковая модель</translation>
        </message>
        <message id="settings.summarization.modelDownloaded">
            <source>settings.summarization.modelDownloaded</source>
            <translation>Загружена</translation>
        </message>
        <message id="settings.summarization.modelNotDownloaded">
            <source>settings.summarization.modelNotDownloaded</source>
            <translation>Не загружена</translation>
        </message>
        <message id="settings.tab.about">
            <source>settings.tab.about</source>
            <translation>О программе</translation>
        </message>
        <message id="settings.tab.dictionary">
            <source>settings.tab.dictionary</source>
            <translation>Словарь</translation>
        </message>
        <message id="settings.tab.general">
            <source>settings.tab.general</source>
            <translation>Основные</translation>
        </message>
        <message id="settings.tab.transcription">
            <source>settings.tab.transcription</source>
            <translation>Распознавание</translation>
        </message>
        <message id="settings.tab.tts">
            <source>settings.tab.tts</source>
            <translation>Озвучка</translation>
        </message>
        <message id="settings.translation.description">
            <source>settings.translation.description</source>
            <translation>Язык, на который переводятся расшифровки файлов.</translation>
        </message>
        <message id="settings.translation.targetLanguage">
            <source>settings.translation.targetLanguage</source>
            <translation>Переводить на</translation>
        </message>
        <message id="settings.vad.description">
            <source>settings.vad.description</source>
            <translation>Фрагменты диктовки тише этого уровня считаются тишиной и не распознаются на лету. Повысьте для тихого голоса; понизьте, если фоновый шум превращается в текст. Действует со следующей диктовки.</translation>
        </message>
        <message id="settings.vad.high">
            <source>settings.vad.high</source>
            <translation>Высокая</translation>
        </message>
        <message id="settings.vad.low">
            <source>settings.vad.low</source>
            <translation>Низкая</translation>
        </message>
        <message id="settings.vad.sensitivity">
            <source>settings.vad.sensitivity</source>
            <translation>Чувствительность</translation>
        </message>
        <message id="window.settings.title">
            <source>window.settings.title</source>
            <translation>Настройки Parlanscribe</translation>
        </message>
    </context>
</TS>
