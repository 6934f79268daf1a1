<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
    <context>
        <name />
        <message id="history.asideCopies %@">
            <source>history.asideCopies %@</source>
            <translation>En %1 se guardan copias dañadas del archivo de historial. «Borrar todo» las elimina junto con el historial.</translation>
        </message>
        <message id="history.chars %lld">
            <source>history.chars %lld</source>
            <translation>Caracteres: %1</translation>
        </message>
        <message id="history.clearAll">
            <source>history.clearAll</source>
            <translation>Borrar todo</translation>
        </message>
        <message id="history.copied">
            <source>history.copied</source>
            <translation>Copiar</translation>
        </message>
        <message id="history.count %lld">
            <source>history.count %lld</source>
            <translation>Registros: %1</translation>
        </message>
        <message id="history.delete">
            <source>history.delete</source>
            <translation>Eliminar</translation>
        </message>
        <message id="history.empty">
            <source>history.empty</source>
            <translation>No hay transcripciones</translation>
        </message>
        <message id="history.export">
            <source>history.export</source>
            <translation>Exportar</translation>
        </message>
        <message id="history.exportFailed %1">
            <source>history.exportFailed %1</source>
            <translation>No se pudo exportar el historial (%1). El archivo que ya existía se ha dejado como estaba.</translation>
        </message>
        <message id="history.exportJSON">
            <source>history.exportJSON</source>
            <translation>Como JSON…</translation>
        </message>
        <message id="history.exportPanel.title">
            <source>history.exportPanel.title</source>
            <translation>Exportar historial</translation>
        </message>
        <message id="history.exportText">
            <source>history.exportText</source>
            <translation>Como texto…</translation>
        </message>
        <message id="history.play">
            <source>history.play</source>
            <translation>Leer en voz alta</translation>
        </message>
        <message id="history.search">
            <source>history.search</source>
            <translation>Buscar</translation>
        </message>
        <message id="history.source.file">
            <source>history.source.file</source>
            <translation>Archivo transcrito</translation>
        </message>
        <message id="history.source.microphone">
            <source>history.source.microphone</source>
            <translation>Dictado</translation>
        </message>
        <message id="history.stop">
            <source>history.stop</source>
            <translation>Detener</translation>
        </message>
        <message id="history.textFiles">
            <source>history.textFiles</source>
            <translation>Archivos de texto</translation>
        </message>
        <message id="history.viewDetail">
            <source>history.viewDetail</source>
            <translation>Mostrar el texto completo</translation>
        </message>
        <message id="history.words %lld">
            <source>history.words %lld</source>
            <translation>Palabras: %1</translation>
        </message>
        <message id="window.history.title">
            <source>window.history.title</source>
            <translation>Historial</translation>
        </message>
    </context>
</TS>
