<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
    <context>
        <name />
        <message id="download.cutShort %@ %@">
            <source>download.cutShort %@ %@</source>
            <translation>соединение прервалось после %1 из %2</translation>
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
