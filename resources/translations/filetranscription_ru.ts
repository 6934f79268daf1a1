<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
    <context>
        <name />
        <message id="fileTranscription.error.folderMissing %@">
            <source>fileTranscription.error.folderMissing %@</source>
            <translation>Папка не существует: %1</translation>
        </message>
        <message id="fileTranscription.error.writeFailed %@">
            <source>fileTranscription.error.writeFailed %@</source>
            <translation>Не удалось сохранить текст: %1</translation>
        </message>
        <message id="fileTranscription.translation.downloadModel">
            <source>fileTranscription.translation.downloadModel</source>
            <translation>Загрузить модель</translation>
        </message>
        <message id="fileTranscription.translation.error.cancelled">
            <source>fileTranscription.translation.error.cancelled</source>
            <translation>Перевод отменён</translation>
        </message>
        <message id="fileTranscription.translation.error.emptyAnswer">
            <source>fileTranscription.translation.error.emptyAnswer</source>
            <translation>Языковая модель не вернула перевод.</translation>
        </message>
        <message id="fileTranscription.translation.error.emptyText">
            <source>fileTranscription.translation.error.emptyText</source>
            <translation>Нет текста для перевода.</translation>
        </message>
        <message id="fileTranscription.translation.error.failed %@">
            <source>fileTranscription.translation.error.failed %@</source>
            <translation>Перевод не удался: %1</translation>
        </message>
        <message id="fileTranscription.translation.error.noModel %@">
            <source>fileTranscription.translation.error.noModel %@</source>
            <translation>Для перевода нужна языковая модель, а %1 ещё не загружена.</translation>
        </message>
        <message id="fileTranscription.translation.error.sameLanguage %@">
            <source>fileTranscription.translation.error.sameLanguage %@</source>
            <translation>Текст уже на языке перевода (%1): переводить нечего.</translation>
        </message>
        <message id="fileTranscription.translation.error.server %@">
            <source>fileTranscription.translation.error.server %@</source>
            <translation>Не удалось запустить языковую модель: %1</translation>
        </message>
    </context>
</TS>
