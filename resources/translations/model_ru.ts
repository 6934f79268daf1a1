<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
    <context>
        <name />
        <message id="download.busy %@">
            <source>download.busy %@</source>
            <translation>этот же файл в %1 сейчас записывает другая загрузка. Попробуйте ещё раз, когда она закончится.</translation>
        </message>
        <message id="download.cannotConnect %@">
            <source>download.cannotConnect %@</source>
            <translation>не удалось подключиться к %1. Проверьте, что компьютер подключён к интернету и брандмауэр не блокирует соединение, и попробуйте ещё раз.</translation>
        </message>
        <message id="download.cannotWrite %@ %@">
            <source>download.cannotWrite %@ %@</source>
            <translation>не удалось записать файл в %1 (%2). Проверьте, что в эту папку можно записывать.</translation>
        </message>
        <message id="download.certificate %@">
            <source>download.certificate %@</source>
            <translation>не удалось проверить защищённое соединение с %1. Так бывает в сетях, которые перехватывают защищённые соединения (страница входа в гостинице или в офисе), или когда на компьютере неверные дата и время: войдите в сеть или исправьте часы и попробуйте ещё раз.</translation>
        </message>
        <message id="download.connectionLost %@">
            <source>download.connectionLost %@</source>
            <translation>соединение с %1 оборвалось. Проверьте подключение и попробуйте ещё раз.</translation>
        </message>
        <message id="download.cutShort %@ %@">
            <source>download.cutShort %@ %@</source>
            <translation>соединение прервалось после %1 из %2. Проверьте подключение и попробуйте ещё раз.</translation>
        </message>
        <message id="download.cutShortAfter %@">
            <source>download.cutShortAfter %@</source>
            <translation>соединение прервалось после %1. Проверьте подключение и попробуйте ещё раз.</translation>
        </message>
        <message id="download.diskFull %@ %@">
            <source>download.diskFull %@ %@</source>
            <translation>на диске с папкой %1 не хватает места (файлу нужно %2). Освободите место и попробуйте ещё раз.</translation>
        </message>
        <message id="download.failed %@">
            <source>download.failed %@</source>
            <translation>загрузка с %1 не удалась. Проверьте подключение и попробуйте ещё раз.</translation>
        </message>
        <message id="download.hostNotFound %@">
            <source>download.hostNotFound %@</source>
            <translation>не удалось найти сервер %1. Проверьте, что компьютер подключён к интернету, и попробуйте ещё раз.</translation>
        </message>
        <message id="download.noSpace %@">
            <source>download.noSpace %@</source>
            <translation>на диске с папкой %1 не хватает места. Освободите место и попробуйте ещё раз.</translation>
        </message>
        <message id="download.notFound %@ %@">
            <source>download.notFound %@ %@</source>
            <translation>на %1 нет этого файла (HTTP %2). Возможно, Parlanscribe нужно обновить.</translation>
        </message>
        <message id="download.notTheFile %@">
            <source>download.notTheFile %@</source>
            <translation>%1 прислал не тот файл. Попробуйте позже.</translation>
        </message>
        <message id="download.refused %@ %@">
            <source>download.refused %@ %@</source>
            <translation>%1 отказал в загрузке (HTTP %2). Попробуйте позже.</translation>
        </message>
        <message id="download.serverBusy %@ %@">
            <source>download.serverBusy %@ %@</source>
            <translation>%1 перегружен или неисправен (HTTP %2). Попробуйте через несколько минут.</translation>
        </message>
        <message id="download.timedOut %@">
            <source>download.timedOut %@</source>
            <translation>%1 перестал отвечать. Проверьте подключение и попробуйте ещё раз.</translation>
        </message>
        <message id="error.accessibilityDenied">
            <source>error.accessibilityDenied</source>
            <translation>Нет разрешения на управление клавиатурой, поэтому текст нельзя вставить в другие приложения.</translation>
        </message>
        <message id="error.audioDeviceChanged">
            <source>error.audioDeviceChanged</source>
            <translation>Устройство ввода звука изменилось. Начните запись заново.</translation>
        </message>
        <message id="error.audioEngineFailed %@">
            <source>error.audioEngineFailed %@</source>
            <translation>Не удалось начать запись звука: %1</translation>
        </message>
        <message id="error.hotkeyUnavailable %@">
            <source>error.hotkeyUnavailable %@</source>
            <translation>Глобальная клавиша не работает: %1</translation>
        </message>
        <message id="error.microphoneCaptured">
            <source>error.microphoneCaptured</source>
            <translation>Микрофон занят другим приложением.</translation>
        </message>
        <message id="error.microphoneNotAnswering">
            <source>error.microphoneNotAnswering</source>
            <translation>Микрофон не ответил: звуковая система не открыла его вовремя. Попробуйте ещё раз чуть позже.</translation>
        </message>
        <message id="error.microphoneUnavailable">
            <source>error.microphoneUnavailable</source>
            <translation>Микрофон недоступен. Проверьте, что устройство ввода подключено и разрешено.</translation>
        </message>
        <message id="error.modelCorrupted %@">
            <source>error.modelCorrupted %@</source>
            <translation>Файл модели повреждён: %1</translation>
        </message>
        <message id="error.modelNotFound %@">
            <source>error.modelNotFound %@</source>
            <translation>Модель не найдена: %1</translation>
        </message>
        <message id="error.modelNotLoaded">
            <source>error.modelNotLoaded</source>
            <translation>Модель распознавания речи ещё не загружена.</translation>
        </message>
        <message id="error.modelUnavailable %@">
            <source>error.modelUnavailable %@</source>
            <translation>%1</translation>
        </message>
        <message id="error.pasteFailed">
            <source>error.pasteFailed</source>
            <translation>Не удалось вставить текст в активное приложение. Он скопирован в буфер обмена.</translation>
        </message>
        <message id="error.soundServerUnavailable">
            <source>error.soundServerUnavailable</source>
            <translation>Микрофон недоступен: звуковая система (PulseAudio или PipeWire с сервером pulse) не работает или пропала. Диктовка снова заработает, как только она запустится.</translation>
        </message>
        <message id="error.transcriptionFailed %@">
            <source>error.transcriptionFailed %@</source>
            <translation>Ошибка распознавания: %1</translation>
        </message>
        <message id="error.whisperAborted">
            <source>error.whisperAborted</source>
            <translation>Распознавание отменено.</translation>
        </message>
        <message id="error.whisperInitFailed">
            <source>error.whisperInitFailed</source>
            <translation>Не удалось запустить распознавание речи.</translation>
        </message>
        <message id="fileTranscription.duration.unknown">
            <source>fileTranscription.duration.unknown</source>
            <translation>неизвестна</translation>
        </message>
        <message id="insertionMode.autoInsert">
            <source>insertionMode.autoInsert</source>
            <translation>Вставлять автоматически</translation>
        </message>
        <message id="insertionMode.autoInsert.description">
            <source>insertionMode.autoInsert.description</source>
            <translation>Текст вставляется в активное приложение сразу после окончания диктовки.</translation>
        </message>
        <message id="insertionMode.copyOnly">
            <source>insertionMode.copyOnly</source>
            <translation>Только копировать в буфер</translation>
        </message>
        <message id="insertionMode.copyOnly.description">
            <source>insertionMode.copyOnly.description</source>
            <translation>Текст копируется в буфер обмена; вставьте его сами.</translation>
        </message>
        <message id="insertionMode.insertOnButton">
            <source>insertionMode.insertOnButton</source>
            <translation>Вставлять по кнопке</translation>
        </message>
        <message id="insertionMode.insertOnButton.description">
            <source>insertionMode.insertOnButton.description</source>
            <translation>После диктовки панель остаётся открытой; кнопка «Вставить» вставляет текст.</translation>
        </message>
        <message id="language.auto">
            <source>language.auto</source>
            <translation>Автоопределение</translation>
        </message>
        <message id="language.english">
            <source>language.english</source>
            <translation>Английский</translation>
        </message>
        <message id="language.russian">
            <source>language.russian</source>
            <translation>Русский</translation>
        </message>
        <message id="language.spanish">
            <source>language.spanish</source>
            <translation>Испанский</translation>
        </message>
        <message id="settings.tts.engine.qwen3">
            <source>settings.tts.engine.qwen3</source>
            <translation>Нейросетевой голос Qwen3</translation>
        </message>
        <message id="settings.tts.engine.system">
            <source>settings.tts.engine.system</source>
            <translation>Системный голос</translation>
        </message>
        <message id="status.idle">
            <source>status.idle</source>
            <translation>Готово</translation>
        </message>
        <message id="status.inserting">
            <source>status.inserting</source>
            <translation>Вставка текста…</translation>
        </message>
        <message id="status.loading">
            <source>status.loading</source>
            <translation>Загрузка модели…</translation>
        </message>
        <message id="status.recording">
            <source>status.recording</source>
            <translation>Запись…</translation>
        </message>
        <message id="status.retranscribing">
            <source>status.retranscribing</source>
            <translation>Уточнение распознавания…</translation>
        </message>
        <message id="status.transcribing">
            <source>status.transcribing</source>
            <translation>Распознавание…</translation>
        </message>
    </context>
</TS>
