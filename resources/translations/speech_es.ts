<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
    <context>
        <name />
        <message id="qwen3tts.error.cacheFolder %@ %@">
            <source>qwen3tts.error.cacheFolder %@ %@</source>
            <translation>La voz neuronal no se puede guardar en %1: %2. Compruebe que esa carpeta se puede crear y escribir, o indique otra carpeta en QWEN3_CACHE_DIR.</translation>
        </message>
        <message id="qwen3tts.error.cancelled">
            <source>qwen3tts.error.cancelled</source>
            <translation>Se canceló la generación de voz.</translation>
        </message>
        <message id="qwen3tts.error.downloadFailed %@">
            <source>qwen3tts.error.downloadFailed %@</source>
            <translation>No se pudo descargar la voz neuronal: %1</translation>
        </message>
        <message id="qwen3tts.error.emptyText">
            <source>qwen3tts.error.emptyText</source>
            <translation>No hay texto que leer.</translation>
        </message>
        <message id="qwen3tts.error.modelNotLoaded">
            <source>qwen3tts.error.modelNotLoaded</source>
            <translation>El modelo de voz neuronal no está cargado.</translation>
        </message>
        <message id="qwen3tts.error.modelUnavailable">
            <source>qwen3tts.error.modelUnavailable</source>
            <translation>Esta versión de Parlanscribe aún no incluye el modelo de voz neuronal; lee la voz del sistema.</translation>
        </message>
        <message id="qwen3tts.error.unsafeFileName %@">
            <source>qwen3tts.error.unsafeFileName %@</source>
            <translation>el servidor de modelos nombró un archivo que no se puede guardar de forma segura (%1). Puede que Parlanscribe necesite una actualización.</translation>
        </message>
        <message id="qwen3tts.error.unusable %@">
            <source>qwen3tts.error.unusable %@</source>
            <translation>No se pueden cargar los archivos de la voz neuronal de %1: están dañados o son de otra versión. Elimine esa carpeta y descargue la voz de nuevo.</translation>
        </message>
        <message id="settings.section.ttsEngine">
            <source>settings.section.ttsEngine</source>
            <translation>Motor de voz</translation>
        </message>
        <message id="settings.section.ttsParams">
            <source>settings.section.ttsParams</source>
            <translation>Habla</translation>
        </message>
        <message id="settings.section.ttsPersonalVoice">
            <source>settings.section.ttsPersonalVoice</source>
            <translation>Voz personal</translation>
        </message>
        <message id="settings.section.ttsQwen3Model">
            <source>settings.section.ttsQwen3Model</source>
            <translation>Modelo de voz neuronal</translation>
        </message>
        <message id="settings.section.ttsQwen3Params">
            <source>settings.section.ttsQwen3Params</source>
            <translation>Ajustes de la voz neuronal</translation>
        </message>
        <message id="settings.section.ttsVoice">
            <source>settings.section.ttsVoice</source>
            <translation>Voz</translation>
        </message>
        <message id="settings.tts.engine">
            <source>settings.tts.engine</source>
            <translation>Motor</translation>
        </message>
        <message id="settings.tts.engine.qwen3.description">
            <source>settings.tts.engine.qwen3.description</source>
            <translation>Un modelo neuronal que funciona en este equipo. Suena más natural y requiere una descarga única de unos 1,5 GB.</translation>
        </message>
        <message id="settings.tts.enhancedHint">
            <source>settings.tts.enhancedHint</source>
            <translation>Las voces vienen de espeak-ng. Instala más paquetes de datos de voz para tener más voces.</translation>
        </message>
        <message id="settings.tts.paragraphPause">
            <source>settings.tts.paragraphPause</source>
            <translation>Pausa entre párrafos</translation>
        </message>
        <message id="settings.tts.paragraphPause.long">
            <source>settings.tts.paragraphPause.long</source>
            <translation>Larga</translation>
        </message>
        <message id="settings.tts.paragraphPause.none">
            <source>settings.tts.paragraphPause.none</source>
            <translation>Ninguna</translation>
        </message>
        <message id="settings.tts.personalVoice.authorize">
            <source>settings.tts.personalVoice.authorize</source>
            <translation>Permitir voces personales</translation>
        </message>
        <message id="settings.tts.personalVoice.authorized">
            <source>settings.tts.personalVoice.authorized</source>
            <translation>Las voces personales están disponibles.</translation>
        </message>
        <message id="settings.tts.personalVoice.denied">
            <source>settings.tts.personalVoice.denied</source>
            <translation>Se denegó el acceso a las voces personales.</translation>
        </message>
        <message id="settings.tts.personalVoice.description">
            <source>settings.tts.personalVoice.description</source>
            <translation>Las voces personales se crean con tus propias grabaciones. El sintetizador del sistema de este equipo no las ofrece.</translation>
        </message>
        <message id="settings.tts.pitch">
            <source>settings.tts.pitch</source>
            <translation>Tono</translation>
        </message>
        <message id="settings.tts.pitch.high">
            <source>settings.tts.pitch.high</source>
            <translation>Agudo</translation>
        </message>
        <message id="settings.tts.pitch.low">
            <source>settings.tts.pitch.low</source>
            <translation>Grave</translation>
        </message>
        <message id="settings.tts.preview">
            <source>settings.tts.preview</source>
            <translation>Escuchar</translation>
        </message>
        <message id="settings.tts.previewTextEN">
            <source>settings.tts.previewTextEN</source>
            <translation>Hello! This is how I will read your texts aloud.</translation>
        </message>
        <message id="settings.tts.previewTextRU">
            <source>settings.tts.previewTextRU</source>
            <translation>Привет! Так я буду читать ваши тексты вслух.</translation>
        </message>
        <message id="settings.tts.qwen3.cachedLocally">
            <source>settings.tts.qwen3.cachedLocally</source>
            <translation>El modelo ya está descargado en este equipo.</translation>
        </message>
        <message id="settings.tts.qwen3.download">
            <source>settings.tts.qwen3.download</source>
            <translation>Descargar modelo</translation>
        </message>
        <message id="settings.tts.qwen3.downloadSize">
            <source>settings.tts.qwen3.downloadSize</source>
            <translation>Unos 1,5 GB</translation>
        </message>
        <message id="settings.tts.qwen3.downloading">
            <source>settings.tts.qwen3.downloading</source>
            <translation>Descargando y cargando el modelo…</translation>
        </message>
        <message id="settings.tts.qwen3.eosLogitBias">
            <source>settings.tts.qwen3.eosLogitBias</source>
            <translation>Tendencia a terminar</translation>
        </message>
        <message id="settings.tts.qwen3.eosLogitBias.hint">
            <source>settings.tts.qwen3.eosLogitBias.hint</source>
            <translation>Valores altos terminan antes cada fragmento.</translation>
        </message>
        <message id="settings.tts.qwen3.eosLogitBias.long">
            <source>settings.tts.qwen3.eosLogitBias.long</source>
            <translation>Más largo</translation>
        </message>
        <message id="settings.tts.qwen3.eosLogitBias.short">
            <source>settings.tts.qwen3.eosLogitBias.short</source>
            <translation>Más corto</translation>
        </message>
        <message id="settings.tts.qwen3.loadIntoMemory">
            <source>settings.tts.qwen3.loadIntoMemory</source>
            <translation>Cargar en memoria</translation>
        </message>
        <message id="settings.tts.qwen3.modelDescription">
            <source>settings.tts.qwen3.modelDescription</source>
            <translation>El modelo se guarda en tu carpeta de caché y nunca sale de este equipo.</translation>
        </message>
        <message id="settings.tts.qwen3.modelLoaded">
            <source>settings.tts.qwen3.modelLoaded</source>
            <translation>Modelo cargado</translation>
        </message>
        <message id="settings.tts.qwen3.paramsDescription">
            <source>settings.tts.qwen3.paramsDescription</source>
            <translation>Estos valores definen cómo habla el modelo. Los predeterminados sirven para la mayoría de textos.</translation>
        </message>
        <message id="settings.tts.qwen3.repetitionPenalty">
            <source>settings.tts.qwen3.repetitionPenalty</source>
            <translation>Penalización por repetición</translation>
        </message>
        <message id="settings.tts.qwen3.repetitionPenalty.hint">
            <source>settings.tts.qwen3.repetitionPenalty.hint</source>
            <translation>Valores altos evitan que el modelo repita sonidos.</translation>
        </message>
        <message id="settings.tts.qwen3.resetDefaults">
            <source>settings.tts.qwen3.resetDefaults</source>
            <translation>Restablecer</translation>
        </message>
        <message id="settings.tts.qwen3.speaker">
            <source>settings.tts.qwen3.speaker</source>
            <translation>Locutor</translation>
        </message>
        <message id="settings.tts.qwen3.speakerDefault">
            <source>settings.tts.qwen3.speakerDefault</source>
            <translation>Predeterminado</translation>
        </message>
        <message id="settings.tts.qwen3.temperature">
            <source>settings.tts.qwen3.temperature</source>
            <translation>Temperatura</translation>
        </message>
        <message id="settings.tts.qwen3.temperature.creative">
            <source>settings.tts.qwen3.temperature.creative</source>
            <translation>Expresivo</translation>
        </message>
        <message id="settings.tts.qwen3.temperature.hint">
            <source>settings.tts.qwen3.temperature.hint</source>
            <translation>Valores bajos leen de forma uniforme; altos varían más la entonación.</translation>
        </message>
        <message id="settings.tts.qwen3.temperature.stable">
            <source>settings.tts.qwen3.temperature.stable</source>
            <translation>Estable</translation>
        </message>
        <message id="settings.tts.qwen3.topP">
            <source>settings.tts.qwen3.topP</source>
            <translation>Top-p</translation>
        </message>
        <message id="settings.tts.qwen3.topP.hint">
            <source>settings.tts.qwen3.topP.hint</source>
            <translation>Qué parte de los sonidos más probables considera el modelo.</translation>
        </message>
        <message id="settings.tts.qwen3.unload">
            <source>settings.tts.qwen3.unload</source>
            <translation>Descargar de la memoria</translation>
        </message>
        <message id="settings.tts.rate">
            <source>settings.tts.rate</source>
            <translation>Velocidad</translation>
        </message>
        <message id="settings.tts.rate.fast">
            <source>settings.tts.rate.fast</source>
            <translation>Rápida</translation>
        </message>
        <message id="settings.tts.rate.slow">
            <source>settings.tts.rate.slow</source>
            <translation>Lenta</translation>
        </message>
        <message id="settings.tts.resetDefaults">
            <source>settings.tts.resetDefaults</source>
            <translation>Restablecer</translation>
        </message>
        <message id="settings.tts.voiceDefault">
            <source>settings.tts.voiceDefault</source>
            <translation>Predeterminada</translation>
        </message>
        <message id="settings.tts.voiceEN">
            <source>settings.tts.voiceEN</source>
            <translation>Voz en inglés</translation>
        </message>
        <message id="settings.tts.voiceQuality.enhanced">
            <source>settings.tts.voiceQuality.enhanced</source>
            <translation>Mejorada</translation>
        </message>
        <message id="settings.tts.voiceQuality.personal">
            <source>settings.tts.voiceQuality.personal</source>
            <translation>Personal</translation>
        </message>
        <message id="settings.tts.voiceQuality.premium">
            <source>settings.tts.voiceQuality.premium</source>
            <translation>Premium</translation>
        </message>
        <message id="settings.tts.voiceRU">
            <source>settings.tts.voiceRU</source>
            <translation>Voz en ruso</translation>
        </message>
        <message id="settings.tts.volume">
            <source>settings.tts.volume</source>
            <translation>Volumen</translation>
        </message>
        <message id="tts.cancel">
            <source>tts.cancel</source>
            <translation>Cancelar</translation>
        </message>
        <message id="tts.cancelExport">
            <source>tts.cancelExport</source>
            <translation>Cancelar exportación</translation>
        </message>
        <message id="tts.chars %lld">
            <source>tts.chars %lld</source>
            <translation>%1 caracteres</translation>
        </message>
        <message id="tts.clear">
            <source>tts.clear</source>
            <translation>Borrar</translation>
        </message>
        <message id="tts.engine.qwen3.active">
            <source>tts.engine.qwen3.active</source>
            <translation>Voz neuronal Qwen3</translation>
        </message>
        <message id="tts.exportAudio">
            <source>tts.exportAudio</source>
            <translation>Exportar audio</translation>
        </message>
        <message id="tts.exportFailed">
            <source>tts.exportFailed</source>
            <translation>La exportación falló</translation>
        </message>
        <message id="tts.exportPanel.title">
            <source>tts.exportPanel.title</source>
            <translation>Exportar audio hablado</translation>
        </message>
        <message id="tts.generating">
            <source>tts.generating</source>
            <translation>Generando voz…</translation>
        </message>
        <message id="tts.generatingProgress ">
            <source>tts.generatingProgress </source>
            <translation>Generando voz… %1 de %2</translation>
        </message>
        <message id="tts.pasteFromClipboard">
            <source>tts.pasteFromClipboard</source>
            <translation>Pegar</translation>
        </message>
        <message id="tts.pause">
            <source>tts.pause</source>
            <translation>Pausa</translation>
        </message>
        <message id="tts.placeholder">
            <source>tts.placeholder</source>
            <translation>Escribe o pega el texto que quieres escuchar…</translation>
        </message>
        <message id="tts.play">
            <source>tts.play</source>
            <translation>Reproducir</translation>
        </message>
        <message id="tts.qwen3.notDownloaded">
            <source>tts.qwen3.notDownloaded</source>
            <translation>La voz neuronal aún no está descargada, así que mientras tanto lee la voz del sistema.</translation>
        </message>
        <message id="tts.resume">
            <source>tts.resume</source>
            <translation>Reanudar</translation>
        </message>
        <message id="tts.speed">
            <source>tts.speed</source>
            <translation>Velocidad</translation>
        </message>
        <message id="tts.stop">
            <source>tts.stop</source>
            <translation>Detener</translation>
        </message>
        <message id="tts.voice">
            <source>tts.voice</source>
            <translation>Voz</translation>
        </message>
        <message id="tts.windowTitle">
            <source>tts.windowTitle</source>
            <translation>Texto a voz</translation>
        </message>
        <message id="tts.words %lld">
            <source>tts.words %lld</source>
            <translation>%1 palabras</translation>
        </message>
    </context>
</TS>
