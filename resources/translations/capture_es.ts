<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
    <context>
        <name />
        <message id="audioError.converterFailed">
            <source>audioError.converterFailed</source>
            <translation>No se puede convertir el formato de audio del micrófono para el reconocimiento.</translation>
        </message>
        <message id="audioError.noInputDevice">
            <source>audioError.noInputDevice</source>
            <translation>No se encontró ningún micrófono. Conecta un micrófono e inténtalo de nuevo.</translation>
        </message>
        <message id="audioError.noSoundServer">
            <source>audioError.noSoundServer</source>
            <translation>El sistema de sonido no está en marcha o ha desaparecido.</translation>
        </message>
        <message id="audioError.notAnswering %@">
            <source>audioError.notAnswering %@</source>
            <translation>El micrófono no respondió en %1 s.</translation>
        </message>
        <message id="audioError.startFailed %@">
            <source>audioError.startFailed %@</source>
            <translation>No se pudo iniciar el micrófono: %1</translation>
        </message>
        <message id="modelError.checksumMismatch %@">
            <source>modelError.checksumMismatch %@</source>
            <translation>El modelo descargado %1 no coincide con su suma de verificación publicada, así que no se conservó.</translation>
        </message>
        <message id="modelError.downloadFailed %@">
            <source>modelError.downloadFailed %@</source>
            <translation>No se pudo descargar el modelo: %1</translation>
        </message>
        <message id="modelError.fileNotExpected %@ %@">
            <source>modelError.fileNotExpected %@ %@</source>
            <translation>El archivo %1 está dañado o no es el modelo esperado, y no se pudo descargar una copia nueva: %2</translation>
        </message>
        <message id="modelError.folderUnusable %@">
            <source>modelError.folderUnusable %@</source>
            <translation>La carpeta del modelo %1 no se pudo crear ni escribir, o no responde.</translation>
        </message>
        <message id="modelError.noModelAvailable">
            <source>modelError.noModelAvailable</source>
            <translation>No hay ningún modelo de reconocimiento disponible.</translation>
        </message>
        <message id="permissions.accessibility.noDisplay">
            <source>permissions.accessibility.noDisplay</source>
            <translation>No se puede acceder a ninguna pantalla X11, así que el atajo global y el pegado automático no pueden funcionar.</translation>
        </message>
        <message id="permissions.accessibility.noXTest">
            <source>permissions.accessibility.noXTest</source>
            <translation>El servidor X no ofrece la extensión XTest, así que el pegado automático no puede funcionar.</translation>
        </message>
        <message id="permissions.accessibility.waylandSession">
            <source>permissions.accessibility.waylandSession</source>
            <translation>Esta es una sesión de Wayland. El atajo global y el pegado automático solo funcionan aquí con aplicaciones X11; inicia una sesión X11 para usarlos en todas partes o usa el modo de solo copiar.</translation>
        </message>
    </context>
</TS>
