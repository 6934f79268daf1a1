<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
    <context>
        <name />
        <message id="dictionary.error.notADictionary">
            <source>dictionary.error.notADictionary</source>
            <translation>Este archivo no es una exportación del diccionario: necesita «promptTerms» y «replacements», y cada sustitución necesita «id», «from» y «to». No se ha cambiado nada.</translation>
        </message>
        <message id="dictionary.error.notAFile %1">
            <source>dictionary.error.notAFile %1</source>
            <translation>«%1» no es un archivo normal (por ejemplo, una tubería o un dispositivo), así que no se ha leído. No se ha cambiado nada.</translation>
        </message>
        <message id="dictionary.error.tooLarge %1 %2">
            <source>dictionary.error.tooLarge %1 %2</source>
            <translation>«%1» ocupa más de %2 MB, demasiado para un diccionario, así que no se ha importado. No se ha cambiado nada.</translation>
        </message>
        <message id="dictionary.error.unreadable %1">
            <source>dictionary.error.unreadable %1</source>
            <translation>No se pudo leer el archivo (%1).</translation>
        </message>
        <message id="dictionary.error.writeFailed %1">
            <source>dictionary.error.writeFailed %1</source>
            <translation>No se pudo exportar el diccionario (%1). El archivo que ya existía se ha dejado como estaba.</translation>
        </message>
        <message id="dictionary.export">
            <source>dictionary.export</source>
            <translation>Exportar…</translation>
        </message>
        <message id="dictionary.exportPanel.title">
            <source>dictionary.exportPanel.title</source>
            <translation>Exportar diccionario</translation>
        </message>
        <message id="dictionary.import">
            <source>dictionary.import</source>
            <translation>Importar…</translation>
        </message>
        <message id="dictionary.import.skipped %1">
            <source>dictionary.import.skipped %1</source>
            <translation>Importado. Sustituciones sin texto que buscar omitidas: %1.</translation>
        </message>
        <message id="dictionary.importPanel.title">
            <source>dictionary.importPanel.title</source>
            <translation>Importar diccionario</translation>
        </message>
        <message id="dictionary.promptTerms.add">
            <source>dictionary.promptTerms.add</source>
            <translation>Añadir término</translation>
        </message>
        <message id="dictionary.promptTerms.description">
            <source>dictionary.promptTerms.description</source>
            <translation>Palabras y nombres que el reconocedor debe esperar, como nombres de productos y jerga.</translation>
        </message>
        <message id="dictionary.promptTerms.placeholder">
            <source>dictionary.promptTerms.placeholder</source>
            <translation>Parlanscribe, Kubernetes, PostgreSQL…</translation>
        </message>
        <message id="dictionary.promptTerms.remove">
            <source>dictionary.promptTerms.remove</source>
            <translation>Quitar término</translation>
        </message>
        <message id="dictionary.promptTerms.title">
            <source>dictionary.promptTerms.title</source>
            <translation>Términos de ayuda</translation>
        </message>
        <message id="dictionary.replacements.add">
            <source>dictionary.replacements.add</source>
            <translation>Añadir sustitución</translation>
        </message>
        <message id="dictionary.replacements.description">
            <source>dictionary.replacements.description</source>
            <translation>Texto que se sustituye en cada resultado reconocido, para palabras que el reconocedor confunde.</translation>
        </message>
        <message id="dictionary.replacements.find">
            <source>dictionary.replacements.find</source>
            <translation>Buscar</translation>
        </message>
        <message id="dictionary.replacements.fromPlaceholder">
            <source>dictionary.replacements.fromPlaceholder</source>
            <translation>parla escribe</translation>
        </message>
        <message id="dictionary.replacements.fromRequired">
            <source>dictionary.replacements.fromRequired</source>
            <translation>Una sustitución necesita un texto que buscar. Sal del campo para recuperar el texto anterior, o quita la sustitución.</translation>
        </message>
        <message id="dictionary.replacements.remove">
            <source>dictionary.replacements.remove</source>
            <translation>Quitar sustitución</translation>
        </message>
        <message id="dictionary.replacements.replaceWith">
            <source>dictionary.replacements.replaceWith</source>
            <translation>Sustituir por</translation>
        </message>
        <message id="dictionary.replacements.title">
            <source>dictionary.replacements.title</source>
            <translation>Sustituciones</translation>
        </message>
        <message id="dictionary.replacements.toPlaceholder">
            <source>dictionary.replacements.toPlaceholder</source>
            <translation>Parlanscribe</translation>
        </message>
        <message id="dictionary.stats %lld %lld">
            <source>dictionary.stats %lld %lld</source>
            <translation>Términos: %1 · Sustituciones: %2</translation>
        </message>
        <message id="window.dictionary.title">
            <source>window.dictionary.title</source>
            <translation>Diccionario</translation>
        </message>
    </context>
</TS>
