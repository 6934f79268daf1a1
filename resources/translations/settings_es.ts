<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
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
            <translation>Buscar actualizaciones…</translation>
        </message>
        <message id="about.poweredBy">
            <source>about.poweredBy</source>
            <translation>Reconocimiento de voz en su equipo, basado en</translation>
        </message>
        <message id="about.reportIssue">
            <source>about.reportIssue</source>
            <translation>Informar de un problema</translation>
        </message>
        <message id="about.version %@ (%@)">
            <source>about.version %@ (%@)</source>
            <translation>Versión %1 (%2)</translation>
        </message>
        <message id="autostart.error.removeFailed %@">
            <source>autostart.error.removeFailed %@</source>
            <translation>no se pudo eliminar la entrada de inicio automático (%1).</translation>
        </message>
        <message id="autostart.error.writeFailed %@">
            <source>autostart.error.writeFailed %@</source>
            <translation>no se pudo escribir la entrada de inicio automático (%1).</translation>
        </message>
        <message id="settings.field.accessibilityPrompt">
            <source>settings.field.accessibilityPrompt</source>
            <translation>Aviso de permiso para el atajo y el pegado</translation>
        </message>
        <message id="settings.field.firstRunGuide">
            <source>settings.field.firstRunGuide</source>
            <translation>Guía de primer uso completada</translation>
        </message>
        <message id="settings.history.clearAll">
            <source>settings.history.clearAll</source>
            <translation>Borrar todo</translation>
        </message>
        <message id="settings.history.clearConfirm">
            <source>settings.history.clearConfirm</source>
            <translation>Borrar historial</translation>
        </message>
        <message id="settings.history.clearConfirmQuestion">
            <source>settings.history.clearConfirmQuestion</source>
            <translation>¿Eliminar todas las transcripciones del historial? No se puede deshacer.</translation>
        </message>
        <message id="settings.history.clearConfirmQuestion.withCopies">
            <source>settings.history.clearConfirmQuestion.withCopies</source>
            <translation>¿Eliminar todas las transcripciones del historial y las copias dañadas del archivo de historial guardadas aparte? No se puede deshacer.</translation>
        </message>
        <message id="settings.history.clearConfirmTitle">
            <source>settings.history.clearConfirmTitle</source>
            <translation>Borrar historial</translation>
        </message>
        <message id="settings.history.count %lld">
            <source>settings.history.count %lld</source>
            <translation>Transcripciones guardadas: %1</translation>
        </message>
        <message id="settings.history.view">
            <source>settings.history.view</source>
            <translation>Ver historial</translation>
        </message>
        <message id="settings.hotkey">
            <source>settings.hotkey</source>
            <translation>Atajo de teclado</translation>
        </message>
        <message id="settings.hotkey.keyCode %lld">
            <source>settings.hotkey.keyCode %lld</source>
            <translation>tecla %1</translation>
        </message>
        <message id="settings.insertionMode">
            <source>settings.insertionMode</source>
            <translation>Tras el dictado</translation>
        </message>
        <message id="settings.language">
            <source>settings.language</source>
            <translation>Idioma del dictado</translation>
        </message>
        <message id="settings.language.description">
            <source>settings.language.description</source>
            <translation>La detección automática funciona también con frases cortas, pero un idioma fijo es más preciso.</translation>
        </message>
        <message id="settings.launchAtLogin">
            <source>settings.launchAtLogin</source>
            <translation>Iniciar Parlanscribe al iniciar sesión</translation>
        </message>
        <message id="settings.launchAtLogin.error %@">
            <source>settings.launchAtLogin.error %@</source>
            <translation>No se pudo cambiar el inicio automático: %1</translation>
        </message>
        <message id="settings.model">
            <source>settings.model</source>
            <translation>Modelo</translation>
        </message>
        <message id="settings.model.description">
            <source>settings.model.description</source>
            <translation>Large v3 Turbo reconoce mejor el habla. Tiny es mucho más rápido en equipos lentos, pero comete más errores.</translation>
        </message>
        <message id="settings.model.restartRequired">
            <source>settings.model.restartRequired</source>
            <translation>Reinicie Parlanscribe para usar este modelo; se descargará entonces si falta.</translation>
        </message>
        <message id="settings.retranscription.description">
            <source>settings.retranscription.description</source>
            <translation>Da un texto más preciso en grabaciones de más de cinco segundos, a cambio de una breve espera.</translation>
        </message>
        <message id="settings.retranscription.enable">
            <source>settings.retranscription.enable</source>
            <translation>Reconocer toda la grabación de nuevo al detenerla</translation>
        </message>
        <message id="settings.section.autostart">
            <source>settings.section.autostart</source>
            <translation>Inicio</translation>
        </message>
        <message id="settings.section.history">
            <source>settings.section.history</source>
            <translation>Historial</translation>
        </message>
        <message id="settings.section.interface">
            <source>settings.section.interface</source>
            <translation>Interfaz</translation>
        </message>
        <message id="settings.section.language">
            <source>settings.section.language</source>
            <translation>Idioma</translation>
        </message>
        <message id="settings.section.model">
            <source>settings.section.model</source>
            <translation>Modelo de reconocimiento</translation>
        </message>
        <message id="settings.section.recording">
            <source>settings.section.recording</source>
            <translation>Grabación</translation>
        </message>
        <message id="settings.section.retranscription">
            <source>settings.section.retranscription</source>
            <translation>Pasada final</translation>
        </message>
        <message id="settings.section.summarization">
            <source>settings.section.summarization</source>
            <translation>Resúmenes</translation>
        </message>
        <message id="settings.section.textInsertion">
            <source>settings.section.textInsertion</source>
            <translation>Inserción de texto</translation>
        </message>
        <message id="settings.section.translation">
            <source>settings.section.translation</source>
            <translation>Traducción</translation>
        </message>
        <message id="settings.section.vad">
            <source>settings.section.vad</source>
            <translation>Detección de voz</translation>
        </message>
        <message id="settings.showIndicator">
            <source>settings.showIndicator</source>
            <translation>Mostrar el indicador flotante</translation>
        </message>
        <message id="settings.showIndicator.description">
            <source>settings.showIndicator.description</source>
            <translation>Mientras dicta, un pequeño panel muestra el texto reconocido cerca del borde inferior de la pantalla.</translation>
        </message>
        <message id="settings.summarization.deleteConfirm %@">
            <source>settings.summarization.deleteConfirm %@</source>
            <translation>¿Eliminar el modelo de lenguaje %1?</translation>
        </message>
        <message id="settings.summarization.deleteConfirm.detail %@">
            <source>settings.summarization.deleteConfirm.detail %@</source>
            <translation>Sus archivos (%1) se borran de este equipo. Para resumir y traducir habrá que volver a descargar el modelo.</translation>
        </message>
        <message id="settings.summarization.deleteModel">
            <source>settings.summarization.deleteModel</source>
            <translation>Eliminar</translation>
        </message>
        <message id="settings.summarization.description">
            <source>settings.summarization.description</source>
            <translation>Los resúmenes de los archivos transcritos los escribe este modelo en su equipo. Los modelos grandes resumen mejor, pero necesitan más memoria.</translation>
        </message>
        <message id="settings.summarization.downloadModel">
            <source>settings.summarization.downloadModel</source>
            <translation>Descargar</translation>
        </message>
        <message id="settings.summarization.model">
            <source>settings.summarization.model</source>
            <translation>Modelo de lenguaje</translation>
        </message>
        <message id="settings.summarization.modelDownloaded">
            <source>settings.summarization.modelDownloaded</source>
            <translation>Descargado</translation>
        </message>
        <message id="settings.summarization.modelNotDownloaded">
            <source>settings.summarization.modelNotDownloaded</source>
            <translation>No descargado</translation>
        </message>
        <message id="settings.tab.about">
            <source>settings.tab.about</source>
            <translation>Acerca de</translation>
        </message>
        <message id="settings.tab.dictionary">
            <source>settings.tab.dictionary</source>
            <translation>Diccionario</translation>
        </message>
        <message id="settings.tab.general">
            <source>settings.tab.general</source>
            <translation>General</translation>
        </message>
        <message id="settings.tab.transcription">
            <source>settings.tab.transcription</source>
            <translation>Transcripción</translation>
        </message>
        <message id="settings.tab.tts">
            <source>settings.tab.tts</source>
            <translation>Voz</translation>
        </message>
        <message id="settings.translation.description">
            <source>settings.translation.description</source>
            <translation>El idioma al que se traducen las transcripciones de archivos.</translation>
        </message>
        <message id="settings.translation.targetLanguage">
            <source>settings.translation.targetLanguage</source>
            <translation>Traducir al</translation>
        </message>
        <message id="settings.vad.description">
            <source>settings.vad.description</source>
            <translation>Las partes del dictado más bajas que este nivel cuentan como silencio y no se reconocen en directo. Súbala para una voz suave; bájela si el ruido de fondo se convierte en texto. Se aplica desde el siguiente dictado.</translation>
        </message>
        <message id="settings.vad.high">
            <source>settings.vad.high</source>
            <translation>Alta</translation>
        </message>
        <message id="settings.vad.low">
            <source>settings.vad.low</source>
            <translation>Baja</translation>
        </message>
        <message id="settings.vad.sensitivity">
            <source>settings.vad.sensitivity</source>
            <translation>Sensibilidad</translation>
        </message>
        <message id="window.settings.title">
            <source>window.settings.title</source>
            <translation>Ajustes de Parlanscribe</translation>
        </message>
    </context>
</TS>
