<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name />
        <message id="modelError.deleteFailed %@">
            <source>modelError.deleteFailed %@</source>
            <translation>The model could not be deleted: %1</translation>
        </message>
        <message id="summarization.error.binaryNotFound">
            <source>summarization.error.binaryNotFound</source>
            <translation>The language-model server (llama-server) was not found. Reinstall Parlanscribe to restore it.</translation>
        </message>
        <message id="summarization.error.cancelled">
            <source>summarization.error.cancelled</source>
            <translation>Cancelled</translation>
        </message>
        <message id="summarization.error.emptyText">
            <source>summarization.error.emptyText</source>
            <translation>There is no text to summarise.</translation>
        </message>
        <message id="summarization.error.modelNotDownloaded %@">
            <source>summarization.error.modelNotDownloaded %@</source>
            <translation>The summarisation model %1 is not downloaded. Download it in Settings.</translation>
        </message>
        <message id="summarization.error.network %@">
            <source>summarization.error.network %@</source>
            <translation>The language-model server could not be reached: %1</translation>
        </message>
        <message id="summarization.error.serverStartFailed">
            <source>summarization.error.serverStartFailed</source>
            <translation>The language-model server could not be started</translation>
        </message>
        <message id="summarization.error.serverUnavailable">
            <source>summarization.error.serverUnavailable</source>
            <translation>The language-model server is not running.</translation>
        </message>
        <message id="summarization.error.socketFolderUnsafe %@">
            <source>summarization.error.socketFolderUnsafe %@</source>
            <translation>The language-model server could not be started: its folder %1 cannot be made private to you. Check that it is yours and not a link.</translation>
        </message>
        <message id="summarization.error.socketPathTooLong %@">
            <source>summarization.error.socketPathTooLong %@</source>
            <translation>The language-model server could not be started: the path of its socket is too long for the system (%1). Set XDG_RUNTIME_DIR to a shorter folder.</translation>
        </message>
    </context>
</TS>
