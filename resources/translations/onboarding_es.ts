<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
    <context>
        <name />
        <message id="%lld%">
            <source>%lld%</source>
            <translation>%1 %</translation>
        </message>
        <message id="common.next">
            <source>common.next</source>
            <translation>Siguiente</translation>
        </message>
        <message id="onboarding.accessibility.button">
            <source>onboarding.accessibility.button</source>
            <translation>Comprobar de nuevo</translation>
        </message>
        <message id="onboarding.accessibility.checking">
            <source>onboarding.accessibility.checking</source>
            <translation>Comprobando…</translation>
        </message>
        <message id="onboarding.accessibility.continue">
            <source>onboarding.accessibility.continue</source>
            <translation>Continuar sin ellos</translation>
        </message>
        <message id="onboarding.accessibility.description">
            <source>onboarding.accessibility.description</source>
            <translation>Un atajo global inicia y detiene el dictado desde cualquier aplicación, y el texto se pega donde estaba escribiendo. Ambos necesitan una sesión X11 con la extensión XTest.</translation>
        </message>
        <message id="onboarding.accessibility.granted">
            <source>onboarding.accessibility.granted</source>
            <translation>El atajo y el pegado están disponibles</translation>
        </message>
        <message id="onboarding.accessibility.hint.noDisplay">
            <source>onboarding.accessibility.hint.noDisplay</source>
            <translation>Inicie Parlanscribe desde su sesión gráfica. Esta página vuelve a comprobarlo cada segundo.</translation>
        </message>
        <message id="onboarding.accessibility.hint.noXTest">
            <source>onboarding.accessibility.hint.noXTest</source>
            <translation>Active la extensión XTest del servidor X (Xorg la trae activada) y vuelva a iniciar sesión. Esta página vuelve a comprobarlo cada segundo.</translation>
        </message>
        <message id="onboarding.accessibility.hint.wayland">
            <source>onboarding.accessibility.hint.wayland</source>
            <translation>Lo que funciona aquí: el dictado desde el menú de la bandeja, el historial, el modo solo copiar (pegue usted con Ctrl+V) y el atajo y el pegado en aplicaciones X11. Esta página vuelve a comprobarlo cada segundo.</translation>
        </message>
        <message id="onboarding.accessibility.title">
            <source>onboarding.accessibility.title</source>
            <translation>Atajo y pegado automático</translation>
        </message>
        <message id="onboarding.complete.button">
            <source>onboarding.complete.button</source>
            <translation>Empezar a usar Parlanscribe</translation>
        </message>
        <message id="onboarding.complete.description">
            <source>onboarding.complete.description</source>
            <translation>Pulse Ctrl+Mayús+Espacio en cualquier aplicación para dictar, o use el menú de la bandeja. Allí están también los ajustes, el diccionario y el historial.</translation>
        </message>
        <message id="onboarding.complete.title">
            <source>onboarding.complete.title</source>
            <translation>Todo listo</translation>
        </message>
        <message id="onboarding.download.button">
            <source>onboarding.download.button</source>
            <translation>Descargar y cargar</translation>
        </message>
        <message id="onboarding.download.byHand %@ %@ %@">
            <source>onboarding.download.byHand %@ %@ %@</source>
            <translation>Sin conexión, copie %1 (%2) a mano en %3; se comprueba al pulsar de nuevo el botón.</translation>
        </message>
        <message id="onboarding.download.checkButton">
            <source>onboarding.download.checkButton</source>
            <translation>Comprobar y cargar</translation>
        </message>
        <message id="onboarding.download.completed">
            <source>onboarding.download.completed</source>
            <translation>El modelo está listo</translation>
        </message>
        <message id="onboarding.download.damaged %@">
            <source>onboarding.download.damaged %@</source>
            <translation>El archivo de este equipo está dañado o incompleto: se sustituirá por una copia comprobada, una descarga de unos %1</translation>
        </message>
        <message id="onboarding.download.loadButton">
            <source>onboarding.download.loadButton</source>
            <translation>Cargar</translation>
        </message>
        <message id="onboarding.download.loaded %@">
            <source>onboarding.download.loaded %@</source>
            <translation>En este equipo (%1), comprobado y cargado</translation>
        </message>
        <message id="onboarding.download.modelName %@">
            <source>onboarding.download.modelName %@</source>
            <translation>Whisper %1</translation>
        </message>
        <message id="onboarding.download.modelSize %@">
            <source>onboarding.download.modelSize %@</source>
            <translation>Unos %1, se descarga una vez y se comprueba</translation>
        </message>
        <message id="onboarding.download.onDisk %@">
            <source>onboarding.download.onDisk %@</source>
            <translation>Ya está en este equipo (%1) y comprobado: se cargará sin descargar nada</translation>
        </message>
        <message id="onboarding.download.title">
            <source>onboarding.download.title</source>
            <translation>Modelo de reconocimiento de voz</translation>
        </message>
        <message id="onboarding.download.unchecked %@">
            <source>onboarding.download.unchecked %@</source>
            <translation>Está en este equipo (%1), aún sin comprobar: se comprobará antes de cargarlo y se descargará de nuevo si está dañado</translation>
        </message>
        <message id="onboarding.microphone.button">
            <source>onboarding.microphone.button</source>
            <translation>Comprobar micrófono</translation>
        </message>
        <message id="onboarding.microphone.denied">
            <source>onboarding.microphone.denied</source>
            <translation>No se pudo abrir ningún micrófono. Conecte uno, compruebe que no está silenciado ni desactivado en la configuración de sonido e inténtelo de nuevo.</translation>
        </message>
        <message id="onboarding.microphone.description">
            <source>onboarding.microphone.description</source>
            <translation>Parlanscribe graba del micrófono solo mientras dicta. Compruebe que hay un micrófono conectado y que se puede abrir.</translation>
        </message>
        <message id="onboarding.microphone.granted">
            <source>onboarding.microphone.granted</source>
            <translation>El micrófono está listo</translation>
        </message>
        <message id="onboarding.microphone.title">
            <source>onboarding.microphone.title</source>
            <translation>Micrófono</translation>
        </message>
        <message id="onboarding.test.description">
            <source>onboarding.test.description</source>
            <translation>Pulse Empezar y diga unas palabras. El texto aparece abajo a medida que se reconoce; pulse Detener cuando termine.</translation>
        </message>
        <message id="onboarding.test.finishButton">
            <source>onboarding.test.finishButton</source>
            <translation>Continuar</translation>
        </message>
        <message id="onboarding.test.placeholder">
            <source>onboarding.test.placeholder</source>
            <translation>Aquí aparecerán sus palabras</translation>
        </message>
        <message id="onboarding.test.startButton">
            <source>onboarding.test.startButton</source>
            <translation>Empezar</translation>
        </message>
        <message id="onboarding.test.stopButton">
            <source>onboarding.test.stopButton</source>
            <translation>Detener</translation>
        </message>
        <message id="onboarding.test.title">
            <source>onboarding.test.title</source>
            <translation>Pruébelo</translation>
        </message>
        <message id="onboarding.welcome.button">
            <source>onboarding.welcome.button</source>
            <translation>Empezar</translation>
        </message>
        <message id="onboarding.welcome.subtitle">
            <source>onboarding.welcome.subtitle</source>
            <translation>Dicte en cualquier aplicación. Su voz se reconoce en este ordenador y nunca sale de él.</translation>
        </message>
        <message id="onboarding.welcome.title">
            <source>onboarding.welcome.title</source>
            <translation>Bienvenido</translation>
        </message>
        <message id="window.onboarding.title">
            <source>window.onboarding.title</source>
            <translation>Bienvenido a Parlanscribe</translation>
        </message>
    </context>
</TS>
