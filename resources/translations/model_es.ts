<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
    <context>
        <name />
        <message id="download.cutShort %@ %@">
            <source>download.cutShort %@ %@</source>
            <translation>la conexión se cerró tras %1 de %2</translation>
        </message>
        <message id="error.accessibilityDenied">
            <source>error.accessibilityDenied</source>
            <translation>Se denegó el permiso para controlar el teclado, así que el texto no se puede pegar en otras aplicaciones.</translation>
        </message>
        <message id="error.audioDeviceChanged">
            <source>error.audioDeviceChanged</source>
            <translation>Cambió el dispositivo de entrada de audio. Vuelva a iniciar la grabación.</translation>
        </message>
        <message id="error.audioEngineFailed %@">
            <source>error.audioEngineFailed %@</source>
            <translation>No se pudo iniciar la captura de audio: %1</translation>
        </message>
        <message id="error.hotkeyUnavailable %@">
            <source>error.hotkeyUnavailable %@</source>
            <translation>Atajo global desactivado: %1</translation>
        </message>
        <message id="error.microphoneCaptured">
            <source>error.microphoneCaptured</source>
            <translation>Otra aplicación está usando el micrófono.</translation>
        </message>
        <message id="error.microphoneNotAnswering">
            <source>error.microphoneNotAnswering</source>
            <translation>El micrófono no respondió: el sistema de sonido no lo abrió a tiempo. Inténtalo de nuevo en un momento.</translation>
        </message>
        <message id="error.microphoneUnavailable">
            <source>error.microphoneUnavailable</source>
            <translation>El micrófono no está disponible. Compruebe que hay un dispositivo de entrada conectado y permitido.</translation>
        </message>
        <message id="error.modelCorrupted %@">
            <source>error.modelCorrupted %@</source>
            <translation>El archivo del modelo está dañado: %1</translation>
        </message>
        <message id="error.modelNotFound %@">
            <source>error.modelNotFound %@</source>
            <translation>No se encontró el modelo: %1</translation>
        </message>
        <message id="error.modelNotLoaded">
            <source>error.modelNotLoaded</source>
            <translation>El modelo de reconocimiento de voz aún no está cargado.</translation>
        </message>
        <message id="error.modelUnavailable %@">
            <source>error.modelUnavailable %@</source>
            <translation>%1</translation>
        </message>
        <message id="error.pasteFailed">
            <source>error.pasteFailed</source>
            <translation>No se pudo pegar el texto en la aplicación activa. Se ha copiado al portapapeles.</translation>
        </message>
        <message id="error.soundServerUnavailable">
            <source>error.soundServerUnavailable</source>
            <translation>El micrófono no está disponible: el sistema de sonido (PulseAudio, o PipeWire con su servidor pulse) no está en marcha o ha desaparecido. El dictado vuelve a funcionar en cuanto esté en marcha.</translation>
        </message>
        <message id="error.transcriptionFailed %@">
            <source>error.transcriptionFailed %@</source>
            <translation>La transcripción falló: %1</translation>
        </message>
        <message id="error.whisperAborted">
            <source>error.whisperAborted</source>
            <translation>Se canceló la transcripción.</translation>
        </message>
        <message id="error.whisperInitFailed">
            <source>error.whisperInitFailed</source>
            <translation>No se pudo iniciar el reconocimiento de voz.</translation>
        </message>
        <message id="fileTranscription.duration.unknown">
            <source>fileTranscription.duration.unknown</source>
            <translation>desconocida</translation>
        </message>
        <message id="insertionMode.autoInsert">
            <source>insertionMode.autoInsert</source>
            <translation>Insertar automáticamente</translation>
        </message>
        <message id="insertionMode.autoInsert.description">
            <source>insertionMode.autoInsert.description</source>
            <translation>El texto se pega en la aplicación activa en cuanto termina el dictado.</translation>
        </message>
        <message id="insertionMode.copyOnly">
            <source>insertionMode.copyOnly</source>
            <translation>Solo copiar al portapapeles</translation>
        </message>
        <message id="insertionMode.copyOnly.description">
            <source>insertionMode.copyOnly.description</source>
            <translation>El texto se copia al portapapeles; péguelo usted mismo.</translation>
        </message>
        <message id="insertionMode.insertOnButton">
            <source>insertionMode.insertOnButton</source>
            <translation>Insertar al pulsar el botón</translation>
        </message>
        <message id="insertionMode.insertOnButton.description">
            <source>insertionMode.insertOnButton.description</source>
            <translation>El panel sigue abierto tras el dictado; su botón Insertar pega el texto.</translation>
        </message>
        <message id="language.auto">
            <source>language.auto</source>
            <translation>Detección automática</translation>
        </message>
        <message id="language.english">
            <source>language.english</source>
            <translation>Inglés</translation>
        </message>
        <message id="language.russian">
            <source>language.russian</source>
            <translation>Ruso</translation>
        </message>
        <message id="language.spanish">
            <source>language.spanish</source>
            <translation>Español</translation>
        </message>
        <message id="settings.tts.engine.qwen3">
            <source>settings.tts.engine.qwen3</source>
            <translation>Voz neuronal Qwen3</translation>
        </message>
        <message id="settings.tts.engine.system">
            <source>settings.tts.engine.system</source>
            <translation>Voz del sistema</translation>
        </message>
        <message id="status.idle">
            <source>status.idle</source>
            <translation>Listo</translation>
        </message>
        <message id="status.inserting">
            <source>status.inserting</source>
            <translation>Insertando el texto…</translation>
        </message>
        <message id="status.loading">
            <source>status.loading</source>
            <translation>Cargando el modelo…</translation>
        </message>
        <message id="status.recording">
            <source>status.recording</source>
            <translation>Grabando…</translation>
        </message>
        <message id="status.retranscribing">
            <source>status.retranscribing</source>
            <translation>Mejorando la transcripción…</translation>
        </message>
        <message id="status.transcribing">
            <source>status.transcribing</source>
            <translation>Transcribiendo…</translation>
        </message>
    </context>
</TS>
