<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
    <context>
        <name />
        <message id="common.cancel">
            <source>common.cancel</source>
            <translation>Отмена</translation>
        </message>
        <message id="common.close">
            <source>common.close</source>
            <translation>Закрыть</translation>
        </message>
        <message id="common.ok">
            <source>common.ok</source>
            <translation>ОК</translation>
        </message>
        <message id="folder.notAnswering %@">
            <source>folder.notAnswering %@</source>
            <translation>Папка %1 не отвечает (сетевой ресурс недоступен?). Повторите попытку, когда она ответит.</translation>
        </message>
        <message id="unit.percent %1">
            <source>unit.percent %1</source>
            <translation>%1 %</translation>
        </message>
        <message id="unit.seconds %1">
            <source>unit.seconds %1</source>
            <translation>%1 с</translation>
        </message>
        <message id="unit.times %1">
            <source>unit.times %1</source>
            <translation>%1×</translation>
        </message>
    </context>
</TS>
