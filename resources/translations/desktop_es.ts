<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
    <context>
        <name />
        <message id="hotkey.error.alreadyGrabbed">
            <source>hotkey.error.alreadyGrabbed</source>
            <translation>Otra aplicación ya usa esta combinación de teclas.</translation>
        </message>
        <message id="hotkey.error.noDisplay">
            <source>hotkey.error.noDisplay</source>
            <translation>El atajo global necesita una pantalla X11 y no se pudo conectar con ninguna.</translation>
        </message>
        <message id="hotkey.error.unmappedKey">
            <source>hotkey.error.unmappedKey</source>
            <translation>La tecla del atajo no existe en este teclado.</translation>
        </message>
        <message id="hotkey.error.waylandSession">
            <source>hotkey.error.waylandSession</source>
            <translation>Esta sesión de Wayland no permite a las aplicaciones vigilar el teclado, así que el atajo global está desactivado. Inicie una sesión X11 para usarlo o empiece a dictar desde el menú.</translation>
        </message>
        <message id="paste.error.noDisplay">
            <source>paste.error.noDisplay</source>
            <translation>No se pudo pegar: no hay conexión con una pantalla X11. El texto está en el portapapeles.</translation>
        </message>
        <message id="paste.error.noFocusedWindow">
            <source>paste.error.noFocusedWindow</source>
            <translation>No se pudo pegar: ninguna ventana de aplicación tiene el foco del teclado. El texto está en el portapapeles.</translation>
        </message>
        <message id="paste.error.noPasteKey">
            <source>paste.error.noPasteKey</source>
            <translation>No se pudo pegar: ninguna tecla de este teclado produce la combinación de pegar (Ctrl+V, Ctrl+Shift+V o Shift+Insert). El texto está en el portapapeles.</translation>
        </message>
        <message id="paste.error.noPrimarySelection">
            <source>paste.error.noPrimarySelection</source>
            <translation>No se pudo pegar en este terminal: solo pega la selección primaria, que aquí no se puede establecer. El texto está en el portapapeles.</translation>
        </message>
        <message id="paste.error.noSyntheticInput">
            <source>paste.error.noSyntheticInput</source>
            <translation>No se pudo pegar: el servidor X no acepta pulsaciones de teclas simuladas (XTEST). El texto está en el portapapeles.</translation>
        </message>
        <message id="paste.error.notTaken">
            <source>paste.error.notTaken</source>
            <translation>No se pegó: la ventana con el foco del teclado nunca pidió el texto (quizá no tenga un campo de texto o no responda). El texto está en el portapapeles: péguelo a mano.</translation>
        </message>
        <message id="paste.error.ownWindowFocused">
            <source>paste.error.ownWindowFocused</source>
            <translation>No se pudo pegar: el foco del teclado estaba en una ventana de Parlanscribe, no en la de otra aplicación. El texto está en el portapapeles.</translation>
        </message>
        <message id="paste.error.replacedBeforeTaken">
            <source>paste.error.replacedBeforeTaken</source>
            <translation>No se pegó: la ventana con el foco del teclado aún no había pedido el texto cuando cambió el portapapeles (una copia o el pegado del dictado siguiente).</translation>
        </message>
        <message id="paste.error.waylandSession">
            <source>paste.error.waylandSession</source>
            <translation>Esta sesión de Wayland no permite a las aplicaciones escribir en otras ventanas. El texto está en el portapapeles: péguelo con Ctrl+V.</translation>
        </message>
    </context>
</TS>
