<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
    <context>
        <name />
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
