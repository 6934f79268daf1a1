<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
    <context>
        <name />
        <message id="%lld%">
            <source>%lld%</source>
            <translation>%1 %</translation>
        </message>
        <message id="common.next">
            <source>common.next</source>
            <translation>Далее</translation>
        </message>
        <message id="onboarding.accessibility.button">
            <source>onboarding.accessibility.button</source>
            <translation>Проверить снова</translation>
        </message>
        <message id="onboarding.accessibility.checking">
            <source>onboarding.accessibility.checking</source>
            <translation>Проверка…</translation>
        </message>
        <message id="onboarding.accessibility.continue">
            <source>onboarding.accessibility.continue</source>
            <translation>Продолжить без них</translation>
        </message>
        <message id="onboarding.accessibility.description">
            <source>onboarding.accessibility.description</source>
            <translation>Глобальная горячая клавиша запускает и останавливает диктовку из любого приложения, а текст вставляется туда, где вы печатали. Для этого нужен сеанс X11 с расширением XTest.</translation>
        </message>
        <message id="onboarding.accessibility.granted">
            <source>onboarding.accessibility.granted</source>
            <translation>Горячая клавиша и вставка доступны</translation>
        </message>
        <message id="onboarding.accessibility.hint.noDisplay">
            <source>onboarding.accessibility.hint.noDisplay</source>
            <translation>Запустите Parlanscribe из графического сеанса. Страница проверяет снова каждую секунду.</translation>
        </message>
        <message id="onboarding.accessibility.hint.noXTest">
            <source>onboarding.accessibility.hint.noXTest</source>
            <translation>Включите расширение XTest в X-сервере (в Xorg оно включено по умолчанию) и войдите в сеанс заново. Страница проверяет снова каждую секунду.</translation>
        </message>
        <message id="onboarding.accessibility.hint.wayland">
            <source>onboarding.accessibility.hint.wayland</source>
            <translation>Что работает здесь: диктовка из меню в трее, история, режим «только копировать» (вставка через Ctrl+V вручную), а также горячая клавиша и вставка в приложениях X11. Страница проверяет снова каждую секунду.</translation>
        </message>
        <message id="onboarding.accessibility.title">
            <source>onboarding.accessibility.title</source>
            <translation>Горячая клавиша и вставка</translation>
        </message>
        <message id="onboarding.complete.button">
            <source>onboarding.complete.button</source>
            <translation>Начать работу</translation>
        </message>
        <message id="onboarding.complete.description">
            <source>onboarding.complete.description</source>
            <translation>Нажмите Ctrl+Shift+Space в любом приложении, чтобы диктовать, или воспользуйтесь меню в трее. Там же настройки, словарь и история.</translation>
        </message>
        <message id="onboarding.complete.title">
            <source>onboarding.complete.title</source>
            <translation>Всё готово</translation>
        </message>
        <message id="onboarding.download.button">
            <source>onboarding.download.button</source>
            <translation>Скачать и загрузить</translation>
        </message>
        <message id="onboarding.download.byHand %@ %@ %@">
            <source>onboarding.download.byHand %@ %@ %@</source>
            <translation>Без подключения положите %1 (%2) в %3 вручную; файл проверяется, когда вы снова нажимаете кнопку.</translation>
        </message>
        <message id="onboarding.download.checkButton">
            <source>onboarding.download.checkButton</source>
            <translation>Проверить и загрузить</translation>
        </message>
        <message id="onboarding.download.completed">
            <source>onboarding.download.completed</source>
            <translation>Модель готова</translation>
        </message>
        <message id="onboarding.download.damaged %@">
            <source>onboarding.download.damaged %@</source>
            <translation>Файл на этом компьютере повреждён или неполон: он будет заменён проверенной копией, скачивается около %1</translation>
        </message>
        <message id="onboarding.download.loadButton">
            <source>onboarding.download.loadButton</source>
            <translation>Загрузить</translation>
        </message>
        <message id="onboarding.download.loaded %@">
            <source>onboarding.download.loaded %@</source>
            <translation>Есть на этом компьютере (%1), проверена и загружена в память</translation>
        </message>
        <message id="onboarding.download.modelName %@">
            <source>onboarding.download.modelName %@</source>
            <translation>Whisper %1</translation>
        </message>
        <message id="onboarding.download.modelSize %@">
            <source>onboarding.download.modelSize %@</source>
            <translation>Около %1, скачивается один раз и проверяется</translation>
        </message>
        <message id="onboarding.download.onDisk %@">
            <source>onboarding.download.onDisk %@</source>
            <translation>Уже есть на этом компьютере (%1) и проверена: будет загружена в память без скачивания</translation>
        </message>
        <message id="onboarding.download.title">
            <source>onboarding.download.title</source>
            <translation>Модель распознавания речи</translation>
        </message>
        <message id="onboarding.download.unchecked %@">
            <source>onboarding.download.unchecked %@</source>
            <translation>Есть на этом компьютере (%1), ещё не проверена: будет проверена перед загрузкой в память и скачана заново, если повреждена</translation>
        </message>
        <message id="onboarding.microphone.button">
            <source>onboarding.microphone.button</source>
            <translation>Проверить микрофон</translation>
        </message>
        <message id="onboarding.microphone.denied">
            <source>onboarding.microphone.denied</source>
            <translation>Не удалось открыть микрофон. Подключите его, проверьте, что он не выключен в настройках звука, и повторите попытку.</translation>
        </message>
        <message id="onboarding.microphone.description">
            <source>onboarding.microphone.description</source>
            <translation>Parlanscribe записывает с микрофона, только пока вы диктуете. Проверьте, что микрофон подключён и открывается.</translation>
        </message>
        <message id="onboarding.microphone.granted">
            <source>onboarding.microphone.granted</source>
            <translation>Микрофон готов</translation>
        </message>
        <message id="onboarding.microphone.title">
            <source>onboarding.microphone.title</source>
            <translation>Микрофон</translation>
        </message>
        <message id="onboarding.test.description">
            <source>onboarding.test.description</source>
            <translation>Нажмите «Начать» и скажите несколько слов. Текст появится ниже по мере распознавания; нажмите «Стоп», когда закончите.</translation>
        </message>
        <message id="onboarding.test.finishButton">
            <source>onboarding.test.finishButton</source>
            <translation>Продолжить</translation>
        </message>
        <message id="onboarding.test.placeholder">
            <source>onboarding.test.placeholder</source>
            <translation>Здесь появятся ваши слова</translation>
        </message>
        <message id="onboarding.test.startButton">
            <source>onboarding.test.startButton</source>
            <translation>Начать</translation>
        </message>
        <message id="onboarding.test.stopButton">
            <source>onboarding.test.stopButton</source>
            <translation>Стоп</translation>
        </message>
        <message id="onboarding.test.title">
            <source>onboarding.test.title</source>
            <translation>Попробуйте</translation>
        </message>
        <message id="onboarding.welcome.button">
            <source>onboarding.welcome.button</source>
            <translation>Начать</translation>
        </message>
        <message id="onboarding.welcome.subtitle">
            <source>onboarding.welcome.subtitle</source>
            <translation>Диктуйте текст в любое приложение. Речь распознаётся на этом компьютере и никуда не отправляется.</translation>
        </message>
        <message id="onboarding.welcome.title">
            <source>onboarding.welcome.title</source>
            <translation>Добро пожаловать</translation>
        </message>
        <message id="window.onboarding.title">
            <source>window.onboarding.title</source>
            <translation>Добро пожаловать в Parlanscribe</translation>
        </message>
    </context>
</TS>
