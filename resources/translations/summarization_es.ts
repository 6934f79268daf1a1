<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
    <context>
        <name />
        <message id="modelError.deleteFailed %@">
            <source>modelError.deleteFailed %@</source>
            <translation>No se pudo eliminar el modelo: %1</translation>
        </message>
        <message id="summarization.error.binaryNotFound">
            <source>summarization.error.binaryNotFound</source>
            <translation>No se encontró el servidor del modelo de lenguaje (llama-server). Reinstala Parlanscribe.</translation>
        </message>
        <message id="summarization.error.cancelled">
            <source>summarization.error.cancelled</source>
            <translation>Cancelado</translation>
        </message>
        <message id="summarization.error.emptyText">
            <source>summarization.error.emptyText</source>
            <translation>No hay texto para resumir.</translation>
        </message>
        <message id="summarization.error.modelNotDownloaded %@">
            <source>summarization.error.modelNotDownloaded %@</source>
            <translation>El modelo de resumen %1 no está descargado. Descárgalo en Ajustes.</translation>
        </message>
        <message id="summarization.error.network %@">
            <source>summarization.error.network %@</source>
            <translation>No se pudo conectar con el servidor del modelo de lenguaje: %1</translation>
        </message>
        <message id="summarization.error.serverStartFailed">
            <source>summarization.error.serverStartFailed</source>
            <translation>No se pudo iniciar el servidor del modelo de lenguaje</translation>
        </message>
        <message id="summarization.error.serverUnavailable">
            <source>summarization.error.serverUnavailable</source>
            <translation>El servidor del modelo de lenguaje no está en ejecución.</translation>
        </message>
        <message id="summarization.error.socketFolderUnsafe %@">
            <source>summarization.error.socketFolderUnsafe %@</source>
            <translation>No se pudo iniciar el servidor del modelo de lenguaje: su carpeta %1 no puede quedar solo para ti. Comprueba que es tuya y que no es un enlace.</translation>
        </message>
        <message id="summarization.error.socketPathTooLong %@">
            <source>summarization.error.socketPathTooLong %@</source>
            <translation>No se pudo iniciar el servidor del modelo de lenguaje: la ruta de su socket es demasiado larga para el sistema (%1). Define XDG_RUNTIME_DIR con una carpeta más corta.</translation>
        </message>
    </context>
</TS>
