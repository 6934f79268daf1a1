<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name />
        <message id="Large v3 Turbo (~%1)">
            <source>Large v3 Turbo (~%1)</source>
            <translation>Large v3 Turbo (~%1)</translation>
        </message>
        <message id="Tiny (~%1)">
            <source>Tiny (~%1)</source>
            <translation>Tiny (~%1)</translation>
        </message>
        <message id="about.checkForUpdates">
            <source>about.checkForUpdates</source>
            <translation>Check for Updates…</translation>
        </message>
        <message id="about.poweredBy">
            <source>about.poweredBy</source>
            <translation>Speech recognition on your computer, built on</translation>
        </message>
        <message id="about.reportIssue">
            <source>about.reportIssue</source>
            <translation>Report a problem</translation>
        </message>
        <message id="about.version %@ (%@)">
            <source>about.version %@ (%@)</source>
            <translation>Version %1 (%2)</translation>
        </message>
        <message id="autostart.error.removeFailed %@">
            <source>autostart.error.removeFailed %@</source>
            <translation>the autostart entry could not be removed (%1).</translation>
        </message>
        <message id="autostart.error.writeFailed %@">
            <source>autostart.error.writeFailed %@</source>
            <translation>the autostart entry could not be written (%1).</translation>
        </message>
        <message id="settings.field.accessibilityPrompt">
            <source>settings.field.accessibilityPrompt</source>
            <translation>Permission prompt for the hotkey and paste</translation>
        </message>
        <message id="settings.field.firstRunGuide">
            <source>settings.field.firstRunGuide</source>
            <translation>First-run guide completed</translation>
        </message>
        <message id="settings.history.clearAll">
            <source>settings.history.clearAll</source>
            <translation>Clear All</translation>
        </message>
        <message id="settings.history.clearConfirm">
            <source>settings.history.clearConfirm</source>
            <translation>Clear History</translation>
        </message>
        <message id="settings.history.clearConfirmQuestion">
            <source>settings.history.clearConfirmQuestion</source>
            <translation>Delete every transcription in the history? This cannot be undone.</translation>
        </message>
        <message id="settings.history.clearConfirmQuestion.withCopies">
            <source>settings.history.clearConfirmQuestion.withCopies</source>
            <translation>Delete every transcription in the history, and the damaged copies of the history file kept aside? This cannot be undone.</translation>
        </message>
        <message id="settings.history.clearConfirmTitle">
            <source>settings.history.clearConfirmTitle</source>
            <translation>Clear History</translation>
        </message>
        <message id="settings.history.count %lld">
            <source>settings.history.count %lld</source>
            <translation>Transcriptions stored: %1</translation>
        </message>
        <message id="settings.history.view">
            <source>settings.history.view</source>
            <translation>Show History</translation>
        </message>
        <message id="settings.hotkey">
            <source>settings.hotkey</source>
            <translation>Hotkey</translation>
        </message>
        <message id="settings.hotkey.keyCode %lld">
            <source>settings.hotkey.keyCode %lld</source>
            <translation>key %1</translation>
        </message>
        <message id="settings.insertionMode">
            <source>settings.insertionMode</source>
            <translation>After dictation</translation>
        </message>
        <message id="settings.language">
            <source>settings.language</source>
            <translation>Dictation language</translation>
        </message>
        <message id="settings.language.description">
            <source>settings.language.description</source>
            <translation>Automatic detection works for short phrases too, but a fixed language is more accurate.</translation>
        </message>
        <message id="settings.launchAtLogin">
            <source>settings.launchAtLogin</source>
            <translation>Start Parlanscribe when I log in</translation>
        </message>
        <message id="settings.launchAtLogin.error %@">
            <source>settings.launchAtLogin.error %@</source>
            <translation>Could not change the login item: %1</translation>
        </message>
        <message id="settings.model">
            <source>settings.model</source>
            <translation>Model</translation>
        </message>
        <message id="settings.model.description">
            <source>settings.model.description</source>
            <translation>Large v3 Turbo recognises speech best. Tiny is much faster on slow computers but makes more mistakes.</translation>
        </message>
        <message id="settings.model.restartRequired">
            <source>settings.model.restartRequired</source>
            <translation>Restart Parlanscribe to use this model; it is downloaded then if it is missing.</translation>
        </message>
        <message id="settings.retranscription.description">
            <source>settings.retranscription.description</source>
            <translation>Gives a more accurate text for recordings longer than five seconds, at the cost of a short wait.</translation>
        </message>
        <message id="settings.retranscription.enable">
            <source>settings.retranscription.enable</source>
            <translation>Recognise the whole recording again when it stops</translation>
        </message>
        <message id="settings.section.autostart">
            <source>settings.section.autostart</source>
            <translation>Startup</translation>
        </message>
        <message id="settings.section.history">
            <source>settings.section.history</source>
            <translation>History</translation>
        </message>
        <message id="settings.section.interface">
            <source>settings.section.interface</source>
            <translation>Interface</translation>
        </message>
        <message id="settings.section.language">
            <source>settings.section.language</source>
            <translation>Language</translation>
        </message>
        <message id="settings.section.model">
            <source>settings.section.model</source>
            <translation>Recognition model</translation>
        </message>
        <message id="settings.section.recording">
            <source>settings.section.recording</source>
            <translation>Recording</translation>
        </message>
        <message id="settings.section.retranscription">
            <source>settings.section.retranscription</source>
            <translation>Final pass</translation>
        </message>
        <message id="settings.section.summarization">
            <source>settings.section.summarization</source>
            <translation>Summaries</translation>
        </message>
        <message id="settings.section.textInsertion">
            <source>settings.section.textInsertion</source>
            <translation>Text insertion</translation>
        </message>
        <message id="settings.section.translation">
            <source>settings.section.translation</source>
            <translation>Translation</translation>
        </message>
        <message id="settings.section.vad">
            <source>settings.section.vad</source>
            <translation>Voice detection</translation>
        </message>
        <message id="settings.showIndicator">
            <source>settings.showIndicator</source>
            <translation>Show the floating indicator</translation>
        </message>
        <message id="settings.showIndicator.description">
            <source>settings.showIndicator.description</source>
            <translation>While you dictate, a small panel shows the recognised text just above the bottom of the screen.</translation>
        </message>
        <message id="settings.summarization.deleteConfirm %@">
            <source>settings.summarization.deleteConfirm %@</source>
            <translation>Delete the language model %1?</translation>
        </message>
        <message id="settings.summarization.deleteConfirm.detail %@">
            <source>settings.summarization.deleteConfirm.detail %@</source>
            <translation>Its files (%1) are removed from this computer. Summaries and translations need the model downloaded again.</translation>
        </message>
        <message id="settings.summarization.deleteModel">
            <source>settings.summarization.deleteModel</source>
            <translation>Delete</translation>
        </message>
        <message id="settings.summarization.description">
            <source>settings.summarization.description</source>
            <translation>Summaries of transcribed files are written by this model on your computer. Larger models write better summaries but need more memory.</translation>
        </message>
        <message id="settings.summarization.downloadModel">
            <source>settings.summarization.downloadModel</source>
            <translation>Download</translation>
        </message>
        <message id="settings.summarization.model">
            <source>settings.summarization.model</source>
            <translation>Language model</translation>
        </message>
        <message id="settings.summarization.modelDownloaded">
            <source>settings.summarization.modelDownloaded</source>
            <translation>Downloaded</translation>
        </message>
        <message id="settings.summarization.modelNotDownloaded">
            <source>settings.summarization.modelNotDownloaded</source>
            <translation>Not downloaded</translation>
        </message>
        <message id="settings.tab.about">
            <source>settings.tab.about</source>
            <translation>About</translation>
        </message>
        <message id="settings.tab.dictionary">
            <source>settings.tab.dictionary</source>
            <translation>Dictionary</translation>
        </message>
        <message id="settings.tab.general">
            <source>settings.tab.general</source>
            <translation>General</translation>
        </message>
        <message id="settings.tab.transcription">
            <source>settings.tab.transcription</source>
            <translation>Transcription</translation>
        </message>
        <message id="settings.tab.tts">
            <source>settings.tab.tts</source>
            <translation>Speech</translation>
        </message>
        <message id="settings.translation.description">
            <source>settings.translation.description</source>
            <translation>The language file transcriptions are translated into.</translation>
        </message>
        <message id="settings.translation.targetLanguage">
            <source>settings.translation.targetLanguage</source>
            <translation>Translate into</translation>
        </message>
        <message id="settings.vad.description">
            <source>settings.vad.description</source>
            <translation>Parts of a dictation quieter than this level count as silence and are not recognised live. Raise it for a quiet voice; lower it when background noise turns into text. Applies from the next dictation.</translation>
        </message>
        <message id="settings.vad.high">
            <source>settings.vad.high</source>
            <translation>High</translation>
        </message>
        <message id="settings.vad.low">
            <source>settings.vad.low</source>
            <translation>Low</translation>
        </message>
        <message id="settings.vad.sensitivity">
            <source>settings.vad.sensitivity</source>
            <translation>Sensitivity</translation>
        </message>
        <message id="window.settings.title">
            <source>window.settings.title</source>
            <translation>Parlanscribe Settings</translation>
        </message>
    </context>
</TS>
