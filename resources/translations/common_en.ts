<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name />
        <message id="common.cancel">
            <source>common.cancel</source>
            <translation>Cancel</translation>
        </message>
        <message id="common.close">
            <source>common.close</source>
            <translation>Close</translation>
        </message>
        <message id="common.ok">
            <source>common.ok</source>
            <translation>OK</translation>
        </message>
        <message id="folder.notAnswering %@">
            <source>folder.notAnswering %@</source>
            <translation>The folder %1 does not answer (a network share that is down?). Try again once it answers.</translation>
        </message>
        <message id="unit.percent %1">
            <source>unit.percent %1</source>
            <translation>%1%</translation>
        </message>
        <message id="unit.seconds %1">
            <source>unit.seconds %1</source>
            <translation>%1s</translation>
        </message>
        <message id="unit.times %1">
            <source>unit.times %1</source>
            <translation>%1x</translation>
        </message>
    </context>
</TS>
