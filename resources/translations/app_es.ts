<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
    <context>
        <name />
        <message id="app.alreadyRunning">
            <source>app.alreadyRunning</source>
            <translation>Parlanscribe ya se está ejecutando; se ha mostrado su menú.</translation>
        </message>
        <message id="app.dataFolderAboveOpen">
            <source>app.dataFolderAboveOpen</source>
            <translation>La carpeta de datos de Parlanscribe, %1, está dentro de %2, que otros usuarios pueden cambiar: pueden escribir en ella y no tiene el bit sticky. Podrían cambiar la carpeta de datos por una suya y leer o cambiar el historial, los ajustes y el modelo de reconocimiento de voz guardados allí, así que Parlanscribe no se inicia. Impida que otros escriban en %2 (chmod go-w), o indique en XDG_DATA_HOME una carpeta propia de usted, y vuelva a iniciar Parlanscribe.</translation>
        </message>
        <message id="app.dataFolderAboveOthers">
            <source>app.dataFolderAboveOthers</source>
            <translation>La carpeta de datos de Parlanscribe, %1, está dentro de %2, que pertenece a otro usuario. Ese usuario podría cambiar la carpeta de datos por una suya y leer o cambiar el historial, los ajustes y el modelo de reconocimiento de voz guardados allí, así que Parlanscribe no se inicia. Indique en XDG_DATA_HOME una carpeta propia de usted, o haga que %2 pase a ser suya, y vuelva a iniciar Parlanscribe.</translation>
        </message>
        <message id="app.dataFolderNoAnswer">
            <source>app.dataFolderNoAnswer</source>
            <translation>Parlanscribe no puede iniciarse: su carpeta de datos (%1) no responde.</translation>
        </message>
        <message id="app.dataFolderNotOurs">
            <source>app.dataFolderNotOurs</source>
            <translation>La carpeta de datos de Parlanscribe, %1, pertenece a otro usuario, que podría leer y cambiar el historial, los ajustes y el modelo de reconocimiento de voz guardados allí, así que Parlanscribe no se inicia. Quite esa carpeta (o el enlace que ocupa su lugar) y vuelva a iniciar Parlanscribe: creará allí una carpeta propia de usted.</translation>
        </message>
        <message id="app.dataFolderUnusable">
            <source>app.dataFolderUnusable</source>
            <translation>Parlanscribe no puede crear su carpeta de datos, %1, ni escribir en ella (%2). Allí no se pueden guardar el historial, los ajustes ni el modelo de reconocimiento de voz, así que Parlanscribe no se inicia. Permita que usted pueda escribir en la carpeta, o quite lo que ocupa su lugar, y vuelva a iniciar Parlanscribe.</translation>
        </message>
        <message id="app.dataFolderUnusable.title">
            <source>app.dataFolderUnusable.title</source>
            <translation>Parlanscribe no puede guardar sus datos</translation>
        </message>
        <message id="app.notStarted.title">
            <source>app.notStarted.title</source>
            <translation>Parlanscribe no se ha iniciado</translation>
        </message>
        <message id="app.runningAsAnotherUser">
            <source>app.runningAsAnotherUser</source>
            <translation>Parlanscribe ya se está ejecutando con esta carpeta de datos como otro usuario (como root, por ejemplo) y retiene %1. Cierre esa copia para usar Parlanscribe aquí.</translation>
        </message>
        <message id="app.runningButNotAnswering">
            <source>app.runningButNotAnswering</source>
            <translation>Parlanscribe ya se está ejecutando, pero no responde. Ciérrelo o termínelo desde una terminal y vuelva a iniciarlo.</translation>
        </message>
        <message id="app.runningInAnotherSession">
            <source>app.runningInAnotherSession</source>
            <translation>Parlanscribe ya se está ejecutando en otra sesión suya (otro inicio de sesión u otra pantalla), así que no se puede traer aquí. Ciérrelo allí para usarlo aquí.</translation>
        </message>
        <message id="common.insert">
            <source>common.insert</source>
            <translation>Insertar</translation>
        </message>
        <message id="common.speaking">
            <source>common.speaking</source>
            <translation>Escuchando…</translation>
        </message>
        <message id="common.stop">
            <source>common.stop</source>
            <translation>Detener</translation>
        </message>
        <message id="launcher.menu">
            <source>launcher.menu</source>
            <translation>Menú</translation>
        </message>
        <message id="launcher.noTray">
            <source>launcher.noTray</source>
            <translation>No se encontró la bandeja del sistema; esta ventana mantiene Parlanscribe a mano.</translation>
        </message>
        <message id="menu.checkForUpdates">
            <source>menu.checkForUpdates</source>
            <translation>Buscar actualizaciones…</translation>
        </message>
        <message id="menu.checkForUpdates.unavailable">
            <source>menu.checkForUpdates.unavailable</source>
            <translation>Buscar actualizaciones (esta compilación no tiene canal de versiones)</translation>
        </message>
        <message id="menu.dictionary">
            <source>menu.dictionary</source>
            <translation>Diccionario</translation>
        </message>
        <message id="menu.history">
            <source>menu.history</source>
            <translation>Historial</translation>
        </message>
        <message id="menu.language">
            <source>menu.language</source>
            <translation>Idioma</translation>
        </message>
        <message id="menu.lastTranscription">
            <source>menu.lastTranscription</source>
            <translation>Última transcripción</translation>
        </message>
        <message id="menu.quit">
            <source>menu.quit</source>
            <translation>Salir de Parlanscribe</translation>
        </message>
        <message id="menu.retryModelDownload">
            <source>menu.retryModelDownload</source>
            <translation>Reintentar la descarga del modelo</translation>
        </message>
        <message id="menu.settings">
            <source>menu.settings</source>
            <translation>Ajustes…</translation>
        </message>
        <message id="menu.startRecording">
            <source>menu.startRecording</source>
            <translation>Iniciar dictado</translation>
        </message>
        <message id="menu.stopRecording">
            <source>menu.stopRecording</source>
            <translation>Detener dictado</translation>
        </message>
        <message id="menu.textToSpeech">
            <source>menu.textToSpeech</source>
            <translation>Texto a voz</translation>
        </message>
        <message id="menu.tools">
            <source>menu.tools</source>
            <translation>Herramientas</translation>
        </message>
        <message id="menu.transcribeFile">
            <source>menu.transcribeFile</source>
            <translation>Transcribir archivo…</translation>
        </message>
        <message id="menu.transcription">
            <source>menu.transcription</source>
            <translation>Transcripción</translation>
        </message>
        <message id="notify.guideUnfinished.body">
            <source>notify.guideUnfinished.body</source>
            <translation>%1 inicia el dictado cuando termine la guía de primer uso; en el paso de prueba de la guía inicia el dictado de prueba.</translation>
        </message>
        <message id="notify.guideUnfinished.damaged">
            <source>notify.guideUnfinished.damaged</source>
            <translation>%1 inicia el dictado cuando termine la guía de primer uso: el archivo del modelo de reconocimiento de voz de este equipo está dañado o incompleto, y la guía aún debe descargar una copia comprobada (unos %2).</translation>
        </message>
        <message id="notify.guideUnfinished.downloading">
            <source>notify.guideUnfinished.downloading</source>
            <translation>%1 inicia el dictado cuando termine la guía de primer uso: la guía está descargando el modelo de reconocimiento de voz (%2% completado).</translation>
        </message>
        <message id="notify.guideUnfinished.loading">
            <source>notify.guideUnfinished.loading</source>
            <translation>%1 inicia el dictado cuando termine la guía de primer uso: la guía está cargando el modelo de reconocimiento de voz.</translation>
        </message>
        <message id="notify.guideUnfinished.noModel">
            <source>notify.guideUnfinished.noModel</source>
            <translation>%1 inicia el dictado cuando termine la guía de primer uso: la guía aún debe descargar el modelo de reconocimiento de voz.</translation>
        </message>
        <message id="notify.guideUnfinished.onDisk">
            <source>notify.guideUnfinished.onDisk</source>
            <translation>%1 inicia el dictado cuando termine la guía de primer uso: la guía aún debe cargar el modelo de reconocimiento de voz, que ya está en este equipo y comprobado (no se descargará nada).</translation>
        </message>
        <message id="notify.guideUnfinished.reopen">
            <source>notify.guideUnfinished.reopen</source>
            <translation>La guía se abre de nuevo la próxima vez que inicie Parlanscribe.</translation>
        </message>
        <message id="notify.guideUnfinished.unchecked">
            <source>notify.guideUnfinished.unchecked</source>
            <translation>%1 inicia el dictado cuando termine la guía de primer uso: la guía aún debe comprobar y cargar el modelo de reconocimiento de voz que hay en este equipo (si está dañado, se descarga de nuevo).</translation>
        </message>
        <message id="notify.hotkey.hint">
            <source>notify.hotkey.hint</source>
            <translation>Mientras tanto, inicie el dictado desde el menú de Parlanscribe: cada inicio desde el menú vuelve a intentar registrar %1.</translation>
        </message>
        <message id="notify.hotkey.title">
            <source>notify.hotkey.title</source>
            <translation>Atajo global no disponible</translation>
        </message>
        <message id="notify.instanceLock.keptAside">
            <source>notify.instanceLock.keptAside</source>
            <translation>%1 en %2 no era un archivo normal. Se guardó como %3 y se creó un bloqueo nuevo.</translation>
        </message>
        <message id="notify.instanceLock.notYoursAlone">
            <source>notify.instanceLock.notYoursAlone</source>
            <translation>%1 en %2 no era solo suyo (era de otro usuario, dejado por una ejecución como root, por ejemplo, o tenía un segundo nombre). Se guardó sin cambios como %3 y se creó un bloqueo propio.</translation>
        </message>
        <message id="notify.instanceLock.title">
            <source>notify.instanceLock.title</source>
            <translation>Problema con el bloqueo de instancia</translation>
        </message>
        <message id="notify.instanceLock.unguarded">
            <source>notify.instanceLock.unguarded</source>
            <translation>No se puede usar %1 en %2 (%3). Esta ejecución no impide que se inicie una segunda copia de Parlanscribe.</translation>
        </message>
        <message id="notify.keptDictations.body">
            <source>notify.keptDictations.body</source>
            <translation>Lo que dictaba cuando Parlanscribe se cerró la última vez se ha reconocido y añadido al historial con la hora en que lo dijo. Dictados recuperados: %1.</translation>
        </message>
        <message id="notify.keptDictations.firstHourOnly">
            <source>notify.keptDictations.firstHourOnly</source>
            <translation>De un dictado de más de una hora solo se guardó la primera hora.</translation>
        </message>
        <message id="notify.keptDictations.title">
            <source>notify.keptDictations.title</source>
            <translation>Dictado recuperado</translation>
        </message>
        <message id="notify.keptNotSetAside.body">
            <source>notify.keptNotSetAside.body</source>
            <translation>La grabación de lo que dictaba cuando Parlanscribe se cerró por última vez no dio palabras para el historial, y no se pudo apartar (%3). Queda como %1 en %2 para que pueda escucharla; el próximo inicio lo intentará de nuevo.</translation>
        </message>
        <message id="notify.keptNotSetAside.noAnswer">
            <source>notify.keptNotSetAside.noAnswer</source>
            <translation>la carpeta no responde</translation>
        </message>
        <message id="notify.keptUnrecognised.body">
            <source>notify.keptUnrecognised.body</source>
            <translation>La grabación de lo que dictaba cuando Parlanscribe se cerró por última vez no dio palabras para el historial: no se oyó nada más fuerte que el silencio, no se reconoció ninguna, o los reemplazos del Diccionario las quitaron todas. Se guarda como %1 en %2 para que pueda escucharla; si hay más de %3 grabaciones así, se eliminan las más antiguas.</translation>
        </message>
        <message id="notify.keptUnrecognised.title">
            <source>notify.keptUnrecognised.title</source>
            <translation>Un dictado recuperado no tiene palabras</translation>
        </message>
        <message id="notify.modelDownloading.body">
            <source>notify.modelDownloading.body</source>
            <translation>El modelo de reconocimiento de voz se está descargando (%1 % completado); el dictado podrá empezar cuando esté cargado.</translation>
        </message>
        <message id="notify.modelFailed.hint">
            <source>notify.modelFailed.hint</source>
            <translation>«Reintentar la descarga del modelo» en el menú de Parlanscribe descarga una copia verificada.</translation>
        </message>
        <message id="notify.modelFailed.title">
            <source>notify.modelFailed.title</source>
            <translation>Modelo de reconocimiento no disponible</translation>
        </message>
        <message id="notify.modelLoading.body">
            <source>notify.modelLoading.body</source>
            <translation>El modelo de reconocimiento de voz se está cargando; el dictado podrá empezar cuando esté listo.</translation>
        </message>
        <message id="notify.nothingHeard.body">
            <source>notify.nothingHeard.body</source>
            <translation>El micrófono no captó nada más fuerte que el silencio, así que no se reconoció, pegó ni guardó nada. Compruebe que está elegido el micrófono correcto y que no está silenciado, y la sensibilidad de voz en los ajustes.</translation>
        </message>
        <message id="notify.nothingHeard.title">
            <source>notify.nothingHeard.title</source>
            <translation>No se oyó nada</translation>
        </message>
        <message id="notify.nothingRecognised.body">
            <source>notify.nothingRecognised.body</source>
            <translation>No se reconoció ninguna palabra en el dictado, así que no se pegó ni se guardó nada. Compruebe que está elegido el micrófono correcto y que le oye.</translation>
        </message>
        <message id="notify.nothingRecognised.title">
            <source>notify.nothingRecognised.title</source>
            <translation>No se reconoció nada</translation>
        </message>
        <message id="notify.pasteFailed.body">
            <source>notify.pasteFailed.body</source>
            <translation>%1 También se guarda en el historial.</translation>
        </message>
        <message id="notify.pasteFailed.title">
            <source>notify.pasteFailed.title</source>
            <translation>El dictado no se pegó</translation>
        </message>
        <message id="notify.pressWhileKeeping.body">
            <source>notify.pressWhileKeeping.body</source>
            <translation>Se está guardando lo que dictó porque la sesión termina. Pulse de nuevo en un momento.</translation>
        </message>
        <message id="notify.pressWhileQuitting.body">
            <source>notify.pressWhileQuitting.body</source>
            <translation>Parlanscribe se está cerrando y guarda lo que dictó; no empieza ningún dictado nuevo.</translation>
        </message>
        <message id="notify.recordingStopped.kept">
            <source>notify.recordingStopped.kept</source>
            <translation>Lo dicho hasta entonces se reconoce y se guarda como siempre.</translation>
        </message>
        <message id="notify.recordingStopped.title">
            <source>notify.recordingStopped.title</source>
            <translation>La grabación se detuvo</translation>
        </message>
        <message id="notify.replacedAway.body">
            <source>notify.replacedAway.body</source>
            <translation>Se reconocieron palabras, pero los reemplazos de «%1» las quitaron todas, así que no se pegó ni guardó nada. Revise los reemplazos que no ponen nada en lugar de una palabra.</translation>
        </message>
        <message id="notify.replacedAway.title">
            <source>notify.replacedAway.title</source>
            <translation>Se reemplazaron todas las palabras</translation>
        </message>
        <message id="notify.replacementCut.body">
            <source>notify.replacementCut.body</source>
            <translation>El reemplazo «%1» → «%2» habría hecho el texto dictado demasiado largo, así que ni él ni los reemplazos siguientes se aplicaron. El texto se conservó tal como lo dejaron los anteriores. Busque en el diccionario reemplazos que se alimenten entre sí o que den un texto muy largo.</translation>
        </message>
        <message id="notify.replacementCut.title">
            <source>notify.replacementCut.title</source>
            <translation>Reemplazo del diccionario detenido</translation>
        </message>
        <message id="notify.saveFailed.body">
            <source>notify.saveFailed.body</source>
            <translation>No se pudo escribir %1 en %2 (%3). El archivo anterior no cambió; los últimos cambios se conservan hasta que Parlanscribe se cierre.</translation>
        </message>
        <message id="notify.saveFailed.title">
            <source>notify.saveFailed.title</source>
            <translation>No se pudo guardar</translation>
        </message>
        <message id="notify.settingsPartlyReset.body">
            <source>notify.settingsPartlyReset.body</source>
            <translation>Estos ajustes tenían valores que Parlanscribe no puede usar y volvieron a sus valores predeterminados: %1. El resto de la configuración se conservó.</translation>
        </message>
        <message id="notify.settingsPartlyReset.kept">
            <source>notify.settingsPartlyReset.kept</source>
            <translation>El archivo tal como estaba se guardó como %1 en %2.</translation>
        </message>
        <message id="notify.settingsPartlyReset.title">
            <source>notify.settingsPartlyReset.title</source>
            <translation>No se pudo leer parte de la configuración</translation>
        </message>
        <message id="notify.settingsReset.body">
            <source>notify.settingsReset.body</source>
            <translation>Parlanscribe se inició con la configuración predeterminada. El archivo de configuración anterior se guardó como %1 en %2.</translation>
        </message>
        <message id="notify.settingsReset.title">
            <source>notify.settingsReset.title</source>
            <translation>No se pudo leer la configuración</translation>
        </message>
        <message id="notify.speechFailed.body">
            <source>notify.speechFailed.body</source>
            <translation>El altavoz no está disponible: el sistema de sonido rechazó el sonido o desapareció. Compruebe que está en marcha (PulseAudio, o PipeWire con su servidor pulse) y que hay un dispositivo de salida conectado, y vuelva a intentarlo.</translation>
        </message>
        <message id="notify.speechFailed.title">
            <source>notify.speechFailed.title</source>
            <translation>No se pudo reproducir la voz</translation>
        </message>
        <message id="notify.startRefused.title">
            <source>notify.startRefused.title</source>
            <translation>El dictado no se inició</translation>
        </message>
        <message id="retranscription.skip">
            <source>retranscription.skip</source>
            <translation>Omitir</translation>
        </message>
        <message id="retranscription.wholeRecording">
            <source>retranscription.wholeRecording</source>
            <translation>Reconociendo toda la grabación…</translation>
        </message>
        <message id="status.downloadingModel">
            <source>status.downloadingModel</source>
            <translation>Descargando el modelo de voz… %1 %</translation>
        </message>
        <message id="status.modelNotLoaded">
            <source>status.modelNotLoaded</source>
            <translation>Modelo de voz no cargado</translation>
        </message>
        <message id="status.recognisingKeptDictation">
            <source>status.recognisingKeptDictation</source>
            <translation>Listo. Reconociendo un dictado guardado en una ejecución anterior…</translation>
        </message>
        <message id="status.recognisingKeptDictation.progress">
            <source>status.recognisingKeptDictation.progress</source>
            <translation>Listo. Reconociendo un dictado guardado en una ejecución anterior… %1 %</translation>
        </message>
        <message id="update.available">
            <source>update.available</source>
            <translation>Parlanscribe %1 está disponible; tienes la %2.</translation>
        </message>
        <message id="update.error.busy">
            <source>update.error.busy</source>
            <translation>Ya se están buscando actualizaciones.</translation>
        </message>
        <message id="update.error.malformedFeed">
            <source>update.error.malformedFeed</source>
            <translation>El servidor de actualizaciones envió una respuesta que Parlanscribe no entiende.</translation>
        </message>
        <message id="update.error.network">
            <source>update.error.network</source>
            <translation>No se pudo contactar con el servidor de actualizaciones. Comprueba la conexión e inténtalo más tarde.</translation>
        </message>
        <message id="update.error.noFeed">
            <source>update.error.noFeed</source>
            <translation>Esta compilación de Parlanscribe no tiene dirección de actualizaciones, así que no puede buscarlas.</translation>
        </message>
        <message id="update.openReleasePage">
            <source>update.openReleasePage</source>
            <translation>Abrir la página de la versión</translation>
        </message>
        <message id="update.title">
            <source>update.title</source>
            <translation>Actualización de software</translation>
        </message>
        <message id="update.upToDate">
            <source>update.upToDate</source>
            <translation>Parlanscribe %1 es la versión más reciente.</translation>
        </message>
    </context>
</TS>
