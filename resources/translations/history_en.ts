<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name />
        <message id="history.asideCopies %@">
            <source>history.asideCopies %@</source>
            <translation>Damaged copies of the history file are kept in %1. Clear All deletes them with the history.</translation>
        </message>
        <message id="history.chars %lld">
            <source>history.chars %lld</source>
            <translation>Characters: %1</translation>
        </message>
        <message id="history.clearAll">
            <source>history.clearAll</source>
            <translation>Clear All</translation>
        </message>
        <message id="history.copied">
            <source>history.copied</source>
            <translation>Copy</translation>
        </message>
        <message id="history.count %lld">
            <source>history.count %lld</source>
            <translation>Records: %1</translation>
        </message>
        <message id="history.delete">
            <source>history.delete</source>
            <translation>Delete</translation>
        </message>
        <message id="history.empty">
            <source>history.empty</source>
            <translation>No transcriptions</translation>
        </message>
        <message id="history.export">
            <source>history.export</source>
            <translation>Export</translation>
        </message>
        <message id="history.exportFailed %1">
            <source>history.exportFailed %1</source>
            <translation>The history could not be exported (%1). A file already there was left as it was.</translation>
        </message>
        <message id="history.exportJSON">
            <source>history.exportJSON</source>
            <translation>As JSON…</translation>
        </message>
        <message id="history.exportPanel.title">
            <source>history.exportPanel.title</source>
            <translation>Export History</translation>
        </message>
        <message id="history.exportText">
            <source>history.exportText</source>
            <translation>As Text…</translation>
        </message>
        <message id="history.play">
            <source>history.play</source>
            <translation>Read aloud</translation>
        </message>
        <message id="history.search">
            <source>history.search</source>
            <translation>Search</translation>
        </message>
        <message id="history.source.file">
            <source>history.source.file</source>
            <translation>Transcribed file</translation>
        </message>
        <message id="history.source.microphone">
            <source>history.source.microphone</source>
            <translation>Dictation</translation>
        </message>
        <message id="history.stop">
            <source>history.stop</source>
            <translation>Stop</translation>
        </message>
        <message id="history.textFiles">
            <source>history.textFiles</source>
            <translation>Text files</translation>
        </message>
        <message id="history.viewDetail">
            <source>history.viewDetail</source>
            <translation>Show full text</translation>
        </message>
        <message id="history.words %lld">
            <source>history.words %lld</source>
            <translation>Words: %1</translation>
        </message>
        <message id="window.history.title">
            <source>window.history.title</source>
            <translation>History</translation>
        </message>
    </context>
</TS>
