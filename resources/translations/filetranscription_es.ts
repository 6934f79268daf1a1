<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
    <context>
        <name />
        <message id="fileTranscription.error.folderMissing %@">
            <source>fileTranscription.error.folderMissing %@</source>
            <translation>La carpeta no existe: %1</translation>
        </message>
        <message id="fileTranscription.error.writeFailed %@">
            <source>fileTranscription.error.writeFailed %@</source>
            <translation>No se pudo guardar el texto: %1</translation>
        </message>
        <message id="fileTranscription.translation.downloadModel">
            <source>fileTranscription.translation.downloadModel</source>
            <translation>Descargar modelo</translation>
        </message>
        <message id="fileTranscription.translation.error.cancelled">
            <source>fileTranscription.translation.error.cancelled</source>
            <translation>Traducción cancelada</translation>
        </message>
        <message id="fileTranscription.translation.error.emptyAnswer">
            <source>fileTranscription.translation.error.emptyAnswer</source>
            <translation>El modelo de lenguaje no devolvió ninguna traducción.</translation>
        </message>
        <message id="fileTranscription.translation.error.emptyText">
            <source>fileTranscription.translation.error.emptyText</source>
            <translation>No hay texto para traducir.</translation>
        </message>
        <message id="fileTranscription.translation.error.failed %@">
            <source>fileTranscription.translation.error.failed %@</source>
            <translation>La traducción falló: %1</translation>
        </message>
        <message id="fileTranscription.translation.error.noModel %@">
            <source>fileTranscription.translation.error.noModel %@</source>
            <translation>La traducción necesita un modelo de lenguaje y %1 aún no se ha descargado.</translation>
        </message>
        <message id="fileTranscription.translation.error.sameLanguage %@">
            <source>fileTranscription.translation.error.sameLanguage %@</source>
            <translation>El texto ya está en el idioma de destino (%1): no hay nada que traducir.</translation>
        </message>
        <message id="fileTranscription.translation.error.server %@">
            <source>fileTranscription.translation.error.server %@</source>
            <translation>No se pudo iniciar el modelo de lenguaje: %1</translation>
        </message>
    </context>
</TS>
