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
    </context>
</TS>
