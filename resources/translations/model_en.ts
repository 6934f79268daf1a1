<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name />
        <message id="download.busy %@">
            <source>download.busy %@</source>
            <translation>another download is writing the same file in %1. Try again once it has ended.</translation>
        </message>
        <message id="download.cannotConnect %@">
            <source>download.cannotConnect %@</source>
            <translation>no connection to %1 could be made. Check that this computer is online and that no firewall blocks the connection, then try again.</translation>
        </message>
        <message id="download.cannotWrite %@ %@">
            <source>download.cannotWrite %@ %@</source>
            <translation>the file could not be written in %1 (%2). Check that this folder can be written to.</translation>
        </message>
        <message id="download.certificate %@">
            <source>download.certificate %@</source>
            <translation>the secure connection to %1 could not be verified. A network that intercepts secure connections (a sign-in page in a hotel or an office) or a wrong date and time on this computer causes this: sign in to the network or correct the clock, then try again.</translation>
        </message>
        <message id="download.connectionLost %@">
            <source>download.connectionLost %@</source>
            <translation>the connection to %1 broke off. Check the connection and try again.</translation>
        </message>
        <message id="download.cutShort %@ %@">
            <source>download.cutShort %@ %@</source>
            <translation>the connection closed after %1 of %2. Check the connection and try again.</translation>
        </message>
        <message id="download.cutShortAfter %@">
            <source>download.cutShortAfter %@</source>
            <translation>the connection closed after %1. Check the connection and try again.</translation>
        </message>
        <message id="download.diskFull %@ %@">
            <source>download.diskFull %@ %@</source>
            <translation>there is not enough free space on the disk of %1 (the file needs %2). Free some space, then try again.</translation>
        </message>
        <message id="download.failed %@">
            <source>download.failed %@</source>
            <translation>the transfer from %1 failed. Check the connection and try again.</translation>
        </message>
        <message id="download.hostNotFound %@">
            <source>download.hostNotFound %@</source>
            <translation>the server name %1 could not be found. Check that this computer is online, then try again.</translation>
        </message>
        <message id="download.noSpace %@">
            <source>download.noSpace %@</source>
            <translation>there is not enough free space on the disk of %1. Free some space, then try again.</translation>
        </message>
        <message id="download.notFound %@ %@">
            <source>download.notFound %@ %@</source>
            <translation>%1 does not have the file (HTTP %2). Parlanscribe may need an update.</translation>
        </message>
        <message id="download.notTheFile %@">
            <source>download.notTheFile %@</source>
            <translation>what %1 sent is not the expected file. Try again later.</translation>
        </message>
        <message id="download.refused %@ %@">
            <source>download.refused %@ %@</source>
            <translation>%1 refused the download (HTTP %2). Try again later.</translation>
        </message>
        <message id="download.serverBusy %@ %@">
            <source>download.serverBusy %@ %@</source>
            <translation>%1 is busy or has a problem (HTTP %2). Try again in a few minutes.</translation>
        </message>
        <message id="download.timedOut %@">
            <source>download.timedOut %@</source>
            <translation>%1 stopped answering. Check the connection and try again.</translation>
        </message>
        <message id="error.accessibilityDenied">
            <source>error.accessibilityDenied</source>
            <translation>Permission to control the keyboard was denied, so text can't be pasted into other applications.</translation>
        </message>
        <message id="error.audioDeviceChanged">
            <source>error.audioDeviceChanged</source>
            <translation>The audio input device changed. Start the recording again.</translation>
        </message>
        <message id="error.audioEngineFailed %@">
            <source>error.audioEngineFailed %@</source>
            <translation>Could not start audio capture: %1</translation>
        </message>
        <message id="error.hotkeyUnavailable %@">
            <source>error.hotkeyUnavailable %@</source>
            <translation>Global hotkey off: %1</translation>
        </message>
        <message id="error.microphoneCaptured">
            <source>error.microphoneCaptured</source>
            <translation>The microphone is in use by another application.</translation>
        </message>
        <message id="error.microphoneNotAnswering">
            <source>error.microphoneNotAnswering</source>
            <translation>The microphone did not answer: the sound system did not open it in time. Try again in a moment.</translation>
        </message>
        <message id="error.microphoneUnavailable">
            <source>error.microphoneUnavailable</source>
            <translation>The microphone is not available. Check that an input device is connected and allowed.</translation>
        </message>
        <message id="error.modelCorrupted %@">
            <source>error.modelCorrupted %@</source>
            <translation>The model file is damaged: %1</translation>
        </message>
        <message id="error.modelNotFound %@">
            <source>error.modelNotFound %@</source>
            <translation>Model not found: %1</translation>
        </message>
        <message id="error.modelNotLoaded">
            <source>error.modelNotLoaded</source>
            <translation>The speech recognition model is not loaded yet.</translation>
        </message>
        <message id="error.modelUnavailable %@">
            <source>error.modelUnavailable %@</source>
            <translation>%1</translation>
        </message>
        <message id="error.pasteFailed">
            <source>error.pasteFailed</source>
            <translation>Could not paste the text into the active application. It has been copied to the clipboard.</translation>
        </message>
        <message id="error.soundServerUnavailable">
            <source>error.soundServerUnavailable</source>
            <translation>The microphone is not available: the sound system (PulseAudio, or PipeWire with its pulse server) is not running, or it went away. Dictation works again as soon as it runs.</translation>
        </message>
        <message id="error.transcriptionFailed %@">
            <source>error.transcriptionFailed %@</source>
            <translation>Transcription failed: %1</translation>
        </message>
        <message id="error.whisperAborted">
            <source>error.whisperAborted</source>
            <translation>Transcription was cancelled.</translation>
        </message>
        <message id="error.whisperInitFailed">
            <source>error.whisperInitFailed</source>
            <translation>Could not initialise speech recognition.</translation>
        </message>
        <message id="fileTranscription.duration.unknown">
            <source>fileTranscription.duration.unknown</source>
            <translation>unknown</translation>
        </message>
        <message id="insertionMode.autoInsert">
            <source>insertionMode.autoInsert</source>
            <translation>Insert automatically</translation>
        </message>
        <message id="insertionMode.autoInsert.description">
            <source>insertionMode.autoInsert.description</source>
            <translation>The text is pasted into the active application as soon as the dictation ends.</translation>
        </message>
        <message id="insertionMode.copyOnly">
            <source>insertionMode.copyOnly</source>
            <translation>Copy to clipboard only</translation>
        </message>
        <message id="insertionMode.copyOnly.description">
            <source>insertionMode.copyOnly.description</source>
            <translation>The text is copied to the clipboard; paste it yourself.</translation>
        </message>
        <message id="insertionMode.insertOnButton">
            <source>insertionMode.insertOnButton</source>
            <translation>Insert on button press</translation>
        </message>
        <message id="insertionMode.insertOnButton.description">
            <source>insertionMode.insertOnButton.description</source>
            <translation>The panel stays open after the dictation; its Insert button pastes the text.</translation>
        </message>
        <message id="language.auto">
            <source>language.auto</source>
            <translation>Auto-detect</translation>
        </message>
        <message id="language.english">
            <source>language.english</source>
            <translation>English</translation>
        </message>
        <message id="language.russian">
            <source>language.russian</source>
            <translation>Russian</translation>
        </message>
        <message id="language.spanish">
            <source>language.spanish</source>
            <translation>Spanish</translation>
        </message>
        <message id="settings.tts.engine.qwen3">
            <source>settings.tts.engine.qwen3</source>
            <translation>Qwen3 neural voice</translation>
        </message>
        <message id="settings.tts.engine.system">
            <source>settings.tts.engine.system</source>
            <translation>System voice</translation>
        </message>
        <message id="status.idle">
            <source>status.idle</source>
            <translation>Ready</translation>
        </message>
        <message id="status.inserting">
            <source>status.inserting</source>
            <translation>Inserting text…</translation>
        </message>
        <message id="status.loading">
            <source>status.loading</source>
            <translation>Loading model…</translation>
        </message>
        <message id="status.recording">
            <source>status.recording</source>
            <translation>Recording…</translation>
        </message>
        <message id="status.retranscribing">
            <source>status.retranscribing</source>
            <translation>Improving transcription…</translation>
        </message>
        <message id="status.transcribing">
            <source>status.transcribing</source>
            <translation>Transcribing…</translation>
        </message>
    </context>
</TS>
