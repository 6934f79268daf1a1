<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name />
        <message id="fileTranscription.error.folderMissing %@">
            <source>fileTranscription.error.folderMissing %@</source>
            <translation>The folder does not exist: %1</translation>
        </message>
        <message id="fileTranscription.error.writeFailed %@">
            <source>fileTranscription.error.writeFailed %@</source>
            <translation>The text could not be saved: %1</translation>
        </message>
        <message id="fileTranscription.translation.downloadModel">
            <source>fileTranscription.translation.downloadModel</source>
            <translation>Download Model</translation>
        </message>
        <message id="fileTranscription.translation.error.cancelled">
            <source>fileTranscription.translation.error.cancelled</source>
            <translation>Translation cancelled</translation>
        </message>
        <message id="fileTranscription.translation.error.emptyAnswer">
            <source>fileTranscription.translation.error.emptyAnswer</source>
            <translation>The language model gave no translation.</translation>
        </message>
        <message id="fileTranscription.translation.error.emptyText">
            <source>fileTranscription.translation.error.emptyText</source>
            <translation>There is no text to translate.</translation>
        </message>
        <message id="fileTranscription.translation.error.failed %@">
            <source>fileTranscription.translation.error.failed %@</source>
            <translation>Translation failed: %1</translation>
        </message>
        <message id="fileTranscription.translation.error.noModel %@">
            <source>fileTranscription.translation.error.noModel %@</source>
            <translation>Translation needs a language model, and %1 is not downloaded yet.</translation>
        </message>
        <message id="fileTranscription.translation.error.sameLanguage %@">
            <source>fileTranscription.translation.error.sameLanguage %@</source>
            <translation>The text is already in %1, the language it would be translated into: there is nothing to translate.</translation>
        </message>
        <message id="fileTranscription.translation.error.server %@">
            <source>fileTranscription.translation.error.server %@</source>
            <translation>The language model could not be started: %1</translation>
        </message>
    </context>
</TS>
