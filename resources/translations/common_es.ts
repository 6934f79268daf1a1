<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
    <context>
        <name />
        <message id="common.cancel">
            <source>common.cancel</source>
            <translation>Cancelar</translation>
        </message>
        <message id="common.close">
            <source>common.close</source>
            <translation>Cerrar</translation>
        </message>
        <message id="common.ok">
            <source>common.ok</source>
            <translation>Aceptar</translation>
        </message>
        <message id="folder.notAnswering %@">
            <source>folder.notAnswering %@</source>
            <translation>La carpeta %1 no responde (¿un recurso de red caído?). Vuelva a intentarlo cuando responda.</translation>
        </message>
        <message id="unit.percent %1">
            <source>unit.percent %1</source>
            <translation>%1 %</translation>
        </message>
        <message id="unit.seconds %1">
            <source>unit.seconds %1</source>
            <translation>%1 s</translation>
        </message>
        <message id="unit.times %1">
            <source>unit.times %1</source>
            <translation>%1x</translation>
        </message>
    </context>
</TS>
