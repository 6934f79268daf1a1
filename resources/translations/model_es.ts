<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
    <context>
        <name />
        <message id="download.busy %@">
            <source>download.busy %@</source>
            <translation>otra descarga está escribiendo el mismo archivo en %1. Inténtelo de nuevo cuando termine.</translation>
        </message>
        <message id="download.cannotConnect %@">
            <source>download.cannotConnect %@</source>
            <translation>no se pudo conectar con %1. Compruebe que el equipo está conectado a internet y que ningún cortafuegos bloquea la conexión, e inténtelo de nuevo.</translation>
        </message>
        <message id="download.cannotWrite %@ %@">
            <source>download.cannotWrite %@ %@</source>
            <translation>no se pudo escribir el archivo en %1 (%2). Compruebe que se puede escribir en esa carpeta.</translation>
        </message>
        <message id="download.certificate %@">
            <source>download.certificate %@</source>
            <translation>no se pudo verificar la conexión segura con %1. Ocurre en redes que interceptan las conexiones seguras (la página de acceso de un hotel o una oficina) o si la fecha y la hora del equipo son incorrectas: inicie sesión en la red o corrija el reloj e inténtelo de nuevo.</translation>
        </message>
        <message id="download.connectionLost %@">
            <source>download.connectionLost %@</source>
            <translation>la conexión con %1 se cortó. Compruebe la conexión e inténtelo de nuevo.</translation>
        </message>
        <message id="download.cutShort %@ %@">
            <source>download.cutShort %@ %@</source>
            <translation>la conexión se cerró tras %1 de %2. Compruebe la conexión e inténtelo de nuevo.</translation>
        </message>
        <message id="download.cutShortAfter %@">
            <source>download.cutShortAfter %@</source>
            <translation>la conexión se cerró tras %1. Compruebe la conexión e inténtelo de nuevo.</translation>
        </message>
        <message id="download.diskFull %@ %@">
            <source>download.diskFull %@ %@</source>
            <translation>no hay espacio libre suficiente en el disco de %1 (el archivo necesita %2). Libere espacio e inténtelo de nuevo.</translation>
        </message>
        <message id="download.failed %@">
            <source>download.failed %@</source>
            <translation>la descarga desde %1 falló. Compruebe la conexión e inténtelo de nuevo.</translation>
        </message>
        <message id="download.hostNotFound %@">
            <source>download.hostNotFound %@</source>
            <translation>no se encontró el servidor %1. Compruebe que el equipo está conectado a internet e inténtelo de nuevo.</translation>
        </message>
        <message id="download.noSpace %@">
            <source>download.noSpace %@</source>
            <translation>no hay espacio libre suficiente en el disco de %1. Libere espacio e inténtelo de nuevo.</translation>
        </message>
        <message id="download.notFound %@ %@">
            <source>download.notFound %@ %@</source>
            <translation>%1 no tiene el archivo (HTTP %2). Puede que Parlanscribe necesite una actualización.</translation>
        </message>
        <message id="download.notTheFile %@">
            <source>download.notTheFile %@</source>
            <translation>lo que envió %1 no es el archivo esperado. Inténtelo más tarde.</translation>
        </message>
        <message id="download.refused %@ %@">
            <source>download.refused %@ %@</source>
            <translation>%1 rechazó la descarga (HTTP %2). Inténtelo más tarde.</translation>
        </message>
        <message id="download.serverBusy %@ %@">
            <source>download.serverBusy %@ %@</source>
            <translation>%1 está saturado o tiene un problema (HTTP %2). Inténtelo de nuevo dentro de unos minutos.</translation>
        </message>
        <message id="download.timedOut %@">
            <source>download.timedOut %@</source>
            <translation>%1 dejó de responder. Compruebe la conexión e inténtelo de nuevo.</translation>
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
