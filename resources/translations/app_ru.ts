<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
    <context>
        <name />
        <message id="app.alreadyRunning">
            <source>app.alreadyRunning</source>
            <translation>Parlanscribe уже запущен; его меню показано.</translation>
        </message>
        <message id="app.dataFolderAboveOpen">
            <source>app.dataFolderAboveOpen</source>
            <translation>Папка данных Parlanscribe %1 находится в папке %2, которую могут менять другие пользователи: у них есть право записи в неё, а бита sticky у неё нет. Они могут подменить папку данных своей и читать или менять историю, настройки и модель распознавания речи, которые в ней хранятся, поэтому Parlanscribe не запускается. Запретите другим запись в %2 (chmod go-w) или укажите в XDG_DATA_HOME свою собственную папку, затем запустите Parlanscribe снова.</translation>
        </message>
        <message id="app.dataFolderAboveOthers">
            <source>app.dataFolderAboveOthers</source>
            <translation>Папка данных Parlanscribe %1 находится в папке %2, которая принадлежит другому пользователю. Он может подменить папку данных своей и читать или менять историю, настройки и модель распознавания речи, которые в ней хранятся, поэтому Parlanscribe не запускается. Укажите в XDG_DATA_HOME свою собственную папку или сделайте папку %2 своей, затем запустите Parlanscribe снова.</translation>
        </message>
        <message id="app.dataFolderNoAnswer">
            <source>app.dataFolderNoAnswer</source>
            <translation>Parlanscribe не может запуститься: папка данных (%1) не отвечает.</translation>
        </message>
        <message id="app.dataFolderNotOurs">
            <source>app.dataFolderNotOurs</source>
            <translation>Папка данных Parlanscribe %1 принадлежит другому пользователю: он может читать и менять историю, настройки и модель распознавания речи, которые в ней хранятся, поэтому Parlanscribe не запускается. Уберите эту папку (или ссылку на её месте) и запустите Parlanscribe снова: он создаст там вашу собственную папку.</translation>
        </message>
        <message id="app.dataFolderUnusable">
            <source>app.dataFolderUnusable</source>
            <translation>Parlanscribe не может создать свою папку данных %1 или записать в неё (%2). В ней нельзя сохранить ни историю, ни настройки, ни модель распознавания речи, поэтому Parlanscribe не запускается. Разрешите себе запись в эту папку или уберите то, что стоит на её месте, и запустите Parlanscribe снова.</translation>
        </message>
        <message id="app.dataFolderUnusable.title">
            <source>app.dataFolderUnusable.title</source>
            <translation>Parlanscribe не может сохранять данные</translation>
        </message>
        <message id="app.notStarted.title">
            <source>app.notStarted.title</source>
            <translation>Parlanscribe не запущен</translation>
        </message>
        <message id="app.runningAsAnotherUser">
            <source>app.runningAsAnotherUser</source>
            <translation>Parlanscribe уже запущен с этой папкой данных от имени другого пользователя (например, от root) и удерживает %1. Завершите ту копию, чтобы пользоваться Parlanscribe здесь.</translation>
        </message>
        <message id="app.runningButNotAnswering">
            <source>app.runningButNotAnswering</source>
            <translation>Parlanscribe уже запущен, но не отвечает. Закройте его или завершите из терминала, затем запустите снова.</translation>
        </message>
        <message id="app.runningInAnotherSession">
            <source>app.runningInAnotherSession</source>
            <translation>Parlanscribe уже запущен в другом вашем сеансе (другой вход или дисплей), поэтому его нельзя вывести здесь. Завершите его там, чтобы пользоваться им здесь.</translation>
        </message>
        <message id="common.insert">
            <source>common.insert</source>
            <translation>Вставить</translation>
        </message>
        <message id="common.speaking">
            <source>common.speaking</source>
            <translation>Слушаю…</translation>
        </message>
        <message id="common.stop">
            <source>common.stop</source>
            <translation>Стоп</translation>
        </message>
        <message id="launcher.menu">
            <source>launcher.menu</source>
            <translation>Меню</translation>
        </message>
        <message id="launcher.noTray">
            <source>launcher.noTray</source>
            <translation>Системный лоток не найден, поэтому Parlanscribe доступен из этого окна.</translation>
        </message>
        <message id="menu.checkForUpdates">
            <source>menu.checkForUpdates</source>
            <translation>Проверить обновления…</translation>
        </message>
        <message id="menu.checkForUpdates.unavailable">
            <source>menu.checkForUpdates.unavailable</source>
            <translation>Проверить обновления (в этой сборке нет адреса выпусков)</translation>
        </message>
        <message id="menu.dictionary">
            <source>menu.dictionary</source>
            <translation>Словарь</translation>
        </message>
        <message id="menu.history">
            <source>menu.history</source>
            <translation>История</translation>
        </message>
        <message id="menu.language">
            <source>menu.language</source>
            <translation>Язык</translation>
        </message>
        <message id="menu.lastTranscription">
            <source>menu.lastTranscription</source>
            <translation>Последняя расшифровка</translation>
        </message>
        <message id="menu.quit">
            <source>menu.quit</source>
            <translation>Выйти из Parlanscribe</translation>
        </message>
        <message id="menu.retryModelDownload">
            <source>menu.retryModelDownload</source>
            <translation>Повторить загрузку модели</translation>
        </message>
        <message id="menu.settings">
            <source>menu.settings</source>
            <translation>Настройки…</translation>
        </message>
        <message id="menu.startRecording">
            <source>menu.startRecording</source>
            <translation>Начать диктовку</translation>
        </message>
        <message id="menu.stopRecording">
            <source>menu.stopRecording</source>
            <translation>Остановить диктовку</translation>
        </message>
        <message id="menu.textToSpeech">
            <source>menu.textToSpeech</source>
            <translation>Озвучивание текста</translation>
        </message>
        <message id="menu.tools">
            <source>menu.tools</source>
            <translation>Инструменты</translation>
        </message>
        <message id="menu.transcribeFile">
            <source>menu.transcribeFile</source>
            <translation>Расшифровать файл…</translation>
        </message>
        <message id="menu.transcription">
            <source>menu.transcription</source>
            <translation>Расшифровка</translation>
        </message>
        <message id="notify.guideUnfinished.body">
            <source>notify.guideUnfinished.body</source>
            <translation>%1 запускает диктовку после завершения первоначальной настройки; на шаге проверки настройки это сочетание запускает пробную диктовку.</translation>
        </message>
        <message id="notify.guideUnfinished.damaged">
            <source>notify.guideUnfinished.damaged</source>
            <translation>%1 запускает диктовку после завершения первоначальной настройки: файл модели распознавания речи на этом компьютере повреждён или неполон, и настройка ещё должна скачать проверенную копию (около %2).</translation>
        </message>
        <message id="notify.guideUnfinished.downloading">
            <source>notify.guideUnfinished.downloading</source>
            <translation>%1 запускает диктовку после завершения первоначальной настройки: настройка сейчас скачивает модель распознавания речи (готово %2%).</translation>
        </message>
        <message id="notify.guideUnfinished.loading">
            <source>notify.guideUnfinished.loading</source>
            <translation>%1 запускает диктовку после завершения первоначальной настройки: настройка сейчас загружает модель распознавания речи в память.</translation>
        </message>
        <message id="notify.guideUnfinished.noModel">
            <source>notify.guideUnfinished.noModel</source>
            <translation>%1 запускает диктовку после завершения первоначальной настройки: настройка ещё должна скачать модель распознавания речи.</translation>
        </message>
        <message id="notify.guideUnfinished.onDisk">
            <source>notify.guideUnfinished.onDisk</source>
            <translation>%1 запускает диктовку после завершения первоначальной настройки: настройка ещё должна загрузить в память модель распознавания речи, которая уже есть на этом компьютере и проверена (скачивать ничего не придётся).</translation>
        </message>
        <message id="notify.guideUnfinished.reopen">
            <source>notify.guideUnfinished.reopen</source>
            <translation>Настройка снова откроется при следующем запуске Parlanscribe.</translation>
        </message>
        <message id="notify.guideUnfinished.unchecked">
            <source>notify.guideUnfinished.unchecked</source>
            <translation>%1 запускает диктовку после завершения первоначальной настройки: настройка ещё должна проверить и загрузить в память модель распознавания речи, найденную на этом компьютере (если она повреждена, её скачают заново).</translation>
        </message>
        <message id="notify.hotkey.hint">
            <source>notify.hotkey.hint</source>
            <translation>Пока начинайте диктовку из меню Parlanscribe: каждый запуск из меню снова пробует занять %1.</translation>
        </message>
        <message id="notify.hotkey.title">
            <source>notify.hotkey.title</source>
            <translation>Глобальная клавиша недоступна</translation>
        </message>
        <message id="notify.instanceLock.keptAside">
            <source>notify.instanceLock.keptAside</source>
            <translation>%1 в папке %2 не был обычным файлом. Он сохранён как %3, создана новая блокировка.</translation>
        </message>
        <message id="notify.instanceLock.notYoursAlone">
            <source>notify.instanceLock.notYoursAlone</source>
            <translation>%1 в папке %2 принадлежал не только вам (это файл другого пользователя, например оставленный запуском от root, или у него есть второе имя). Он сохранён без изменений как %3, создана ваша собственная блокировка.</translation>
        </message>
        <message id="notify.instanceLock.title">
            <source>notify.instanceLock.title</source>
            <translation>Проблема с блокировкой экземпляра</translation>
        </message>
        <message id="notify.instanceLock.unguarded">
            <source>notify.instanceLock.unguarded</source>
            <translation>Невозможно использовать %1 в папке %2 (%3). Этот запуск не мешает запуску второй копии Parlanscribe.</translation>
        </message>
        <message id="notify.keptDictations.body">
            <source>notify.keptDictations.body</source>
            <translation>То, что вы диктовали, когда Parlanscribe в прошлый раз завершал работу, распознано и добавлено в историю с тем временем, когда это было сказано. Восстановлено диктовок: %1.</translation>
        </message>
        <message id="notify.keptDictations.firstHourOnly">
            <source>notify.keptDictations.firstHourOnly</source>
            <translation>От диктовки длиннее часа сохранён только первый час.</translation>
        </message>
        <message id="notify.keptDictations.title">
            <source>notify.keptDictations.title</source>
            <translation>Диктовка восстановлена</translation>
        </message>
        <message id="notify.keptNotSetAside.body">
            <source>notify.keptNotSetAside.body</source>
            <translation>Запись того, что вы диктовали, когда Parlanscribe в прошлый раз закрылся, не дала слов для истории, и её не удалось отложить (%3). Она остаётся как %1 в папке %2, чтобы вы могли её прослушать; при следующем запуске попытка повторится.</translation>
        </message>
        <message id="notify.keptNotSetAside.noAnswer">
            <source>notify.keptNotSetAside.noAnswer</source>
            <translation>папка не отвечает</translation>
        </message>
        <message id="notify.keptUnrecognised.body">
            <source>notify.keptUnrecognised.body</source>
            <translation>Запись того, что вы диктовали, когда Parlanscribe в прошлый раз закрылся, не дала слов для истории: в ней не было ничего громче тишины, ни одно слово не распознано, или замены в Словаре убрали их все. Она сохранена как %1 в папке %2, чтобы вы могли её прослушать; если таких записей больше %3, самые старые удаляются.</translation>
        </message>
        <message id="notify.keptUnrecognised.title">
            <source>notify.keptUnrecognised.title</source>
            <translation>В восстановленной диктовке нет слов</translation>
        </message>
        <message id="notify.modelDownloading.body">
            <source>notify.modelDownloading.body</source>
            <translation>Модель распознавания речи скачивается (готово %1 %); диктовка станет доступна, когда она загрузится.</translation>
        </message>
        <message id="notify.modelFailed.hint">
            <source>notify.modelFailed.hint</source>
            <translation>Пункт «Повторить загрузку модели» в меню Parlanscribe загружает проверенную копию.</translation>
        </message>
        <message id="notify.modelFailed.title">
            <source>notify.modelFailed.title</source>
            <translation>Модель распознавания недоступна</translation>
        </message>
        <message id="notify.modelLoading.body">
            <source>notify.modelLoading.body</source>
            <translation>Модель распознавания речи загружается в память; диктовка станет доступна, когда она будет готова.</translation>
        </message>
        <message id="notify.nothingHeard.body">
            <source>notify.nothingHeard.body</source>
            <translation>Микрофон не передал ничего громче тишины, поэтому ничего не распознано, не вставлено и не сохранено. Проверьте, выбран ли нужный микрофон и не выключен ли он, и чувствительность к голосу в настройках.</translation>
        </message>
        <message id="notify.nothingHeard.title">
            <source>notify.nothingHeard.title</source>
            <translation>Ничего не слышно</translation>
        </message>
        <message id="notify.nothingRecognised.body">
            <source>notify.nothingRecognised.body</source>
            <translation>В диктовке не распознано ни одного слова, поэтому ничего не вставлено и не сохранено. Проверьте, выбран ли нужный микрофон и слышит ли он вас.</translation>
        </message>
        <message id="notify.nothingRecognised.title">
            <source>notify.nothingRecognised.title</source>
            <translation>Ничего не распознано</translation>
        </message>
        <message id="notify.pasteFailed.body">
            <source>notify.pasteFailed.body</source>
            <translation>%1 Он также сохранён в истории.</translation>
        </message>
        <message id="notify.pasteFailed.title">
            <source>notify.pasteFailed.title</source>
            <translation>Текст не вставлен</translation>
        </message>
        <message id="notify.pressWhileKeeping.body">
            <source>notify.pressWhileKeeping.body</source>
            <translation>Продиктованное сохраняется, потому что сеанс завершается. Нажмите ещё раз через мгновение.</translation>
        </message>
        <message id="notify.pressWhileQuitting.body">
            <source>notify.pressWhileQuitting.body</source>
            <translation>Parlanscribe закрывается и сохраняет продиктованное; новая диктовка не начнётся.</translation>
        </message>
        <message id="notify.recordingStopped.kept">
            <source>notify.recordingStopped.kept</source>
            <translation>Сказанное до этого момента распознаётся и сохраняется как обычно.</translation>
        </message>
        <message id="notify.recordingStopped.title">
            <source>notify.recordingStopped.title</source>
            <translation>Запись остановилась</translation>
        </message>
        <message id="notify.replacedAway.body">
            <source>notify.replacedAway.body</source>
            <translation>Слова были распознаны, но замены в разделе «%1» убрали их все, поэтому ничего не вставлено и не сохранено. Проверьте замены, которые ничего не ставят на место слова.</translation>
        </message>
        <message id="notify.replacedAway.title">
            <source>notify.replacedAway.title</source>
            <translation>Все слова заменены</translation>
        </message>
        <message id="notify.replacementCut.body">
            <source>notify.replacementCut.body</source>
            <translation>Замена «%1» → «%2» сделала бы продиктованный текст слишком длинным, поэтому ни она, ни следующие за ней замены не применены. Текст сохранён таким, каким его оставили предыдущие замены. Проверьте, нет ли в словаре замен, которые порождают друг друга или дают очень длинный текст.</translation>
        </message>
        <message id="notify.replacementCut.title">
            <source>notify.replacementCut.title</source>
            <translation>Замена из словаря остановлена</translation>
        </message>
        <message id="notify.saveFailed.body">
            <source>notify.saveFailed.body</source>
            <translation>Не удалось записать %1 в папке %2 (%3). Прежний файл не изменён; последние изменения хранятся до выхода из Parlanscribe.</translation>
        </message>
        <message id="notify.saveFailed.title">
            <source>notify.saveFailed.title</source>
            <translation>Не удалось сохранить</translation>
        </message>
        <message id="notify.settingsPartlyReset.body">
            <source>notify.settingsPartlyReset.body</source>
            <translation>Эти настройки содержали значения, которые Parlanscribe не может использовать, и возвращены к значениям по умолчанию: %1. Остальные настройки сохранены.</translation>
        </message>
        <message id="notify.settingsPartlyReset.kept">
            <source>notify.settingsPartlyReset.kept</source>
            <translation>Файл в прежнем виде сохранён как %1 в папке %2.</translation>
        </message>
        <message id="notify.settingsPartlyReset.title">
            <source>notify.settingsPartlyReset.title</source>
            <translation>Часть настроек не удалось прочитать</translation>
        </message>
        <message id="notify.settingsReset.body">
            <source>notify.settingsReset.body</source>
            <translation>Parlanscribe запущен с настройками по умолчанию. Прежний файл настроек сохранён как %1 в папке %2.</translation>
        </message>
        <message id="notify.settingsReset.title">
            <source>notify.settingsReset.title</source>
            <translation>Не удалось прочитать настройки</translation>
        </message>
        <message id="notify.speechFailed.body">
            <source>notify.speechFailed.body</source>
            <translation>Динамик недоступен: звуковая система отказала в выводе звука или пропала. Проверьте, что она работает (PulseAudio или PipeWire с сервером pulse) и что устройство вывода подключено, затем попробуйте снова.</translation>
        </message>
        <message id="notify.speechFailed.title">
            <source>notify.speechFailed.title</source>
            <translation>Не удалось воспроизвести речь</translation>
        </message>
        <message id="notify.startRefused.title">
            <source>notify.startRefused.title</source>
            <translation>Диктовка не началась</translation>
        </message>
        <message id="retranscription.skip">
            <source>retranscription.skip</source>
            <translation>Пропустить</translation>
        </message>
        <message id="retranscription.wholeRecording">
            <source>retranscription.wholeRecording</source>
            <translation>Распознаю всю запись…</translation>
        </message>
        <message id="status.downloadingModel">
            <source>status.downloadingModel</source>
            <translation>Скачивание модели распознавания… %1 %</translation>
        </message>
        <message id="status.modelNotLoaded">
            <source>status.modelNotLoaded</source>
            <translation>Модель распознавания не загружена</translation>
        </message>
        <message id="status.recognisingKeptDictation">
            <source>status.recognisingKeptDictation</source>
            <translation>Готово. Распознаётся диктовка, сохранённая при прошлом запуске…</translation>
        </message>
        <message id="status.recognisingKeptDictation.progress">
            <source>status.recognisingKeptDictation.progress</source>
            <translation>Готово. Распознаётся диктовка, сохранённая при прошлом запуске… %1 %</translation>
        </message>
        <message id="update.available">
            <source>update.available</source>
            <translation>Доступна версия Parlanscribe %1; у вас %2.</translation>
        </message>
        <message id="update.error.busy">
            <source>update.error.busy</source>
            <translation>Проверка обновлений уже идёт.</translation>
        </message>
        <message id="update.error.malformedFeed">
            <source>update.error.malformedFeed</source>
            <translation>Сервер обновлений прислал ответ, который Parlanscribe не понимает.</translation>
        </message>
        <message id="update.error.network">
            <source>update.error.network</source>
            <translation>Не удалось связаться с сервером обновлений. Проверьте подключение и повторите позже.</translation>
        </message>
        <message id="update.error.noFeed">
            <source>update.error.noFeed</source>
            <translation>В этой сборке Parlanscribe не задан адрес обновлений, поэтому проверка невозможна.</translation>
        </message>
        <message id="update.openReleasePage">
            <source>update.openReleasePage</source>
            <translation>Открыть страницу выпуска</translation>
        </message>
        <message id="update.title">
            <source>update.title</source>
            <translation>Обновление программы</translation>
        </message>
        <message id="update.upToDate">
            <source>update.upToDate</source>
            <translation>Parlanscribe %1 — последняя версия.</translation>
        </message>
    </context>
</TS>
