<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name />
        <message id="audioError.converterFailed">
            <source>audioError.converterFailed</source>
            <translation>The microphone's audio format cannot be converted for recognition.</translation>
        </message>
        <message id="audioError.noInputDevice">
            <source>audioError.noInputDevice</source>
            <translation>No microphone was found. Connect a microphone and try again.</translation>
        </message>
        <message id="audioError.noSoundServer">
            <source>audioError.noSoundServer</source>
            <translation>The sound system is not running, or it went away.</translation>
        </message>
        <message id="audioError.notAnswering %@">
            <source>audioError.notAnswering %@</source>
            <translation>The microphone did not answer within %1 s.</translation>
        </message>
        <message id="audioError.startFailed %@">
            <source>audioError.startFailed %@</source>
            <translation>The microphone could not be started: %1</translation>
        </message>
        <message id="modelError.checksumMismatch %@">
            <source>modelError.checksumMismatch %@</source>
            <translation>The downloaded model %1 does not match its published checksum, so it was not kept.</translation>
        </message>
        <message id="modelError.downloadFailed %@">
            <source>modelError.downloadFailed %@</source>
            <translation>The model could not be downloaded: %1</translation>
        </message>
        <message id="modelError.fileNotExpected %@ %@">
            <source>modelError.fileNotExpected %@ %@</source>
            <translation>The file %1 is damaged or is not the expected model, and a fresh copy could not be downloaded: %2</translation>
        </message>
        <message id="modelError.folderUnusable %@">
            <source>modelError.folderUnusable %@</source>
            <translation>The model's folder %1 could not be made or written, or it does not answer.</translation>
        </message>
        <message id="modelError.noModelAvailable">
            <source>modelError.noModelAvailable</source>
            <translation>No recognition model is available.</translation>
        </message>
        <message id="permissions.accessibility.noDisplay">
            <source>permissions.accessibility.noDisplay</source>
            <translation>No X11 display is reachable, so the global hotkey and automatic paste cannot work.</translation>
        </message>
        <message id="permissions.accessibility.noXTest">
            <source>permissions.accessibility.noXTest</source>
            <translation>The X server does not offer the XTest extension, so automatic paste cannot work.</translation>
        </message>
        <message id="permissions.accessibility.waylandSession">
            <source>permissions.accessibility.waylandSession</source>
            <translation>This is a Wayland session. The global hotkey and automatic paste work only with X11 applications here; sign in to an X11 session to use them everywhere, or use copy-only mode.</translation>
        </message>
    </context>
</TS>
