<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
    <context>
        <name />
        <message id="ETA">
            <source>ETA</source>
            <translation>Restante</translation>
        </message>
        <message id="fileTranscription.addFiles">
            <source>fileTranscription.addFiles</source>
            <translation>Añadir archivos</translation>
        </message>
        <message id="fileTranscription.autoDetectHint">
            <source>fileTranscription.autoDetectHint</source>
            <translation>El idioma se detecta en cada archivo</translation>
        </message>
        <message id="fileTranscription.clearAll">
            <source>fileTranscription.clearAll</source>
            <translation>Vaciar</translation>
        </message>
        <message id="fileTranscription.dropZone.formats %@">
            <source>fileTranscription.dropZone.formats %@</source>
            <translation>Formatos admitidos: %1</translation>
        </message>
        <message id="fileTranscription.dropZone.subtitle">
            <source>fileTranscription.dropZone.subtitle</source>
            <translation>El audio y el vídeo se transcriben en este equipo</translation>
        </message>
        <message id="fileTranscription.dropZone.title">
            <source>fileTranscription.dropZone.title</source>
            <translation>Suelte aquí archivos de audio o vídeo</translation>
        </message>
        <message id="fileTranscription.error.export">
            <source>fileTranscription.error.export</source>
            <translation>No se pudieron exportar las transcripciones</translation>
        </message>
        <message id="fileTranscription.error.save">
            <source>fileTranscription.error.save</source>
            <translation>No se pudo guardar la transcripción</translation>
        </message>
        <message id="fileTranscription.error.summarize">
            <source>fileTranscription.error.summarize</source>
            <translation>No se pudo resumir</translation>
        </message>
        <message id="fileTranscription.error.translate">
            <source>fileTranscription.error.translate</source>
            <translation>No se pudo traducir</translation>
        </message>
        <message id="fileTranscription.estimate %@">
            <source>fileTranscription.estimate %@</source>
            <translation>~%1</translation>
        </message>
        <message id="fileTranscription.export">
            <source>fileTranscription.export</source>
            <translation>Exportar</translation>
        </message>
        <message id="fileTranscription.exportAll">
            <source>fileTranscription.exportAll</source>
            <translation>Exportar todo como texto…</translation>
        </message>
        <message id="fileTranscription.files">
            <source>fileTranscription.files</source>
            <translation>Archivos</translation>
        </message>
        <message id="fileTranscription.initializingModel">
            <source>fileTranscription.initializingModel</source>
            <translation>Cargando el modelo de voz…</translation>
        </message>
        <message id="fileTranscription.language">
            <source>fileTranscription.language</source>
            <translation>Idioma:</translation>
        </message>
        <message id="fileTranscription.language.autoShort">
            <source>fileTranscription.language.autoShort</source>
            <translation>Auto</translation>
        </message>
        <message id="fileTranscription.noFiles">
            <source>fileTranscription.noFiles</source>
            <translation>Aún no hay archivos</translation>
        </message>
        <message id="fileTranscription.panel.audio">
            <source>fileTranscription.panel.audio</source>
            <translation>Audio MPEG-4</translation>
        </message>
        <message id="fileTranscription.panel.exportAll.title">
            <source>fileTranscription.panel.exportAll.title</source>
            <translation>Exportar todas las transcripciones a una carpeta</translation>
        </message>
        <message id="fileTranscription.panel.exportAudio.title">
            <source>fileTranscription.panel.exportAudio.title</source>
            <translation>Exportar audio hablado</translation>
        </message>
        <message id="fileTranscription.panel.mediaFiles">
            <source>fileTranscription.panel.mediaFiles</source>
            <translation>Archivos de audio y vídeo</translation>
        </message>
        <message id="fileTranscription.panel.mediaFiles.title">
            <source>fileTranscription.panel.mediaFiles.title</source>
            <translation>Añadir archivos de audio y vídeo</translation>
        </message>
        <message id="fileTranscription.panel.plainText">
            <source>fileTranscription.panel.plainText</source>
            <translation>Texto sin formato</translation>
        </message>
        <message id="fileTranscription.panel.saveText.title">
            <source>fileTranscription.panel.saveText.title</source>
            <translation>Guardar transcripción</translation>
        </message>
        <message id="fileTranscription.percent %lld">
            <source>fileTranscription.percent %lld</source>
            <translation>%1 %</translation>
        </message>
        <message id="fileTranscription.remove">
            <source>fileTranscription.remove</source>
            <translation>Quitar</translation>
        </message>
        <message id="fileTranscription.result.cancelSummarization">
            <source>fileTranscription.result.cancelSummarization</source>
            <translation>Cancelar el resumen</translation>
        </message>
        <message id="fileTranscription.result.cancelTranslation">
            <source>fileTranscription.result.cancelTranslation</source>
            <translation>Cancelar la traducción</translation>
        </message>
        <message id="fileTranscription.result.chars %lld">
            <source>fileTranscription.result.chars %lld</source>
            <translation>%1 caracteres</translation>
        </message>
        <message id="fileTranscription.result.close">
            <source>fileTranscription.result.close</source>
            <translation>Cerrar</translation>
        </message>
        <message id="fileTranscription.result.copy">
            <source>fileTranscription.result.copy</source>
            <translation>Copiar</translation>
        </message>
        <message id="fileTranscription.result.play">
            <source>fileTranscription.result.play</source>
            <translation>Escuchar</translation>
        </message>
        <message id="fileTranscription.result.save">
            <source>fileTranscription.result.save</source>
            <translation>Guardar…</translation>
        </message>
        <message id="fileTranscription.result.serverStarting">
            <source>fileTranscription.result.serverStarting</source>
            <translation>Iniciando el modelo de lenguaje local…</translation>
        </message>
        <message id="fileTranscription.result.showFullText">
            <source>fileTranscription.result.showFullText</source>
            <translation>Texto completo</translation>
        </message>
        <message id="fileTranscription.result.showOriginal">
            <source>fileTranscription.result.showOriginal</source>
            <translation>Original</translation>
        </message>
        <message id="fileTranscription.result.startingAI">
            <source>fileTranscription.result.startingAI</source>
            <translation>Iniciando…</translation>
        </message>
        <message id="fileTranscription.result.stop">
            <source>fileTranscription.result.stop</source>
            <translation>Detener</translation>
        </message>
        <message id="fileTranscription.result.summarize">
            <source>fileTranscription.result.summarize</source>
            <translation>Resumir</translation>
        </message>
        <message id="fileTranscription.result.timestamps">
            <source>fileTranscription.result.timestamps</source>
            <translation>Marcas de tiempo</translation>
        </message>
        <message id="fileTranscription.result.translate">
            <source>fileTranscription.result.translate</source>
            <translation>Traducir</translation>
        </message>
        <message id="fileTranscription.result.words %lld">
            <source>fileTranscription.result.words %lld</source>
            <translation>%1 palabras</translation>
        </message>
        <message id="fileTranscription.retry">
            <source>fileTranscription.retry</source>
            <translation>Transcribir de nuevo</translation>
        </message>
        <message id="fileTranscription.selectFiles">
            <source>fileTranscription.selectFiles</source>
            <translation>Elegir archivos…</translation>
        </message>
        <message id="fileTranscription.setupRequired">
            <source>fileTranscription.setupRequired</source>
            <translation>Termine la configuración para transcribir</translation>
        </message>
        <message id="fileTranscription.status.completed">
            <source>fileTranscription.status.completed</source>
            <translation>Hecho</translation>
        </message>
        <message id="fileTranscription.status.failed">
            <source>fileTranscription.status.failed</source>
            <translation>Error</translation>
        </message>
        <message id="fileTranscription.status.pending">
            <source>fileTranscription.status.pending</source>
            <translation>En espera</translation>
        </message>
        <message id="fileTranscription.status.processing">
            <source>fileTranscription.status.processing</source>
            <translation>Transcribiendo…</translation>
        </message>
        <message id="fileTranscription.stop">
            <source>fileTranscription.stop</source>
            <translation>Detener</translation>
        </message>
        <message id="fileTranscription.transcribe">
            <source>fileTranscription.transcribe</source>
            <translation>Transcribir</translation>
        </message>
        <message id="fileTranscription.translation.download">
            <source>fileTranscription.translation.download</source>
            <translation>Descargar</translation>
        </message>
        <message id="fileTranscription.translation.modelMissing %@">
            <source>fileTranscription.translation.modelMissing %@</source>
            <translation>Las traducciones y los resúmenes usan el modelo de lenguaje local %1, que aún no se ha descargado. ¿Descargarlo ahora? Ocupa varios gigabytes.</translation>
        </message>
        <message id="fileTranscription.translation.modelMissing.title">
            <source>fileTranscription.translation.modelMissing.title</source>
            <translation>Se necesita un modelo de lenguaje</translation>
        </message>
        <message id="fileTranscription.viewResult">
            <source>fileTranscription.viewResult</source>
            <translation>Ver el resultado</translation>
        </message>
        <message id="window.fileTranscription.title">
            <source>window.fileTranscription.title</source>
            <translation>Transcribir archivos</translation>
        </message>
    </context>
</TS>
