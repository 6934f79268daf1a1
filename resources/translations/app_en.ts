<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name />
        <message id="app.alreadyRunning">
            <source>app.alreadyRunning</source>
            <translation>Parlanscribe is already running; its menu was brought forward.</translation>
        </message>
        <message id="app.dataFolderAboveOpen">
            <source>app.dataFolderAboveOpen</source>
            <translation>Parlanscribe's data folder, %1, lies in %2, which other users may change: they can write to it, and it has no sticky bit. They could swap the data folder for one of their own and read or change the history, settings and speech recognition model kept there, so Parlanscribe does not start. Close %2 to other users' writes (chmod go-w), or set XDG_DATA_HOME to a folder of your own, then start Parlanscribe again.</translation>
        </message>
        <message id="app.dataFolderAboveOthers">
            <source>app.dataFolderAboveOthers</source>
            <translation>Parlanscribe's data folder, %1, lies in %2, which belongs to another user. That user could swap the data folder for one of their own and read or change the history, settings and speech recognition model kept there, so Parlanscribe does not start. Set XDG_DATA_HOME to a folder of your own, or have %2 made yours, then start Parlanscribe again.</translation>
        </message>
        <message id="app.dataFolderNoAnswer">
            <source>app.dataFolderNoAnswer</source>
            <translation>Parlanscribe cannot start: its data folder (%1) does not answer.</translation>
        </message>
        <message id="app.dataFolderNotOurs">
            <source>app.dataFolderNotOurs</source>
            <translation>Parlanscribe's data folder, %1, belongs to another user, who could read and change the history, settings and speech recognition model kept there, so Parlanscribe does not start. Move that folder (or the link in its place) away, then start Parlanscribe again: it makes a folder of your own there.</translation>
        </message>
        <message id="app.dataFolderUnusable">
            <source>app.dataFolderUnusable</source>
            <translation>Parlanscribe cannot make or write its data folder, %1 (%2). No history, settings or speech recognition model can be kept there, so Parlanscribe does not start. Make the folder writable for you, or move away what stands in its place, then start Parlanscribe again.</translation>
        </message>
        <message id="app.dataFolderUnusable.title">
            <source>app.dataFolderUnusable.title</source>
            <translation>Parlanscribe cannot keep its data</translation>
        </message>
        <message id="app.notStarted.title">
            <source>app.notStarted.title</source>
            <translation>Parlanscribe did not start</translation>
        </message>
        <message id="app.runningAsAnotherUser">
            <source>app.runningAsAnotherUser</source>
            <translation>Parlanscribe is already running on this data folder as another user (a run as root, say), holding %1. Quit that copy to use Parlanscribe here.</translation>
        </message>
        <message id="app.runningButNotAnswering">
            <source>app.runningButNotAnswering</source>
            <translation>Parlanscribe is already running, but it does not answer. Quit it, or end it from a terminal, then start it again.</translation>
        </message>
        <message id="app.runningInAnotherSession">
            <source>app.runningInAnotherSession</source>
            <translation>Parlanscribe is already running in another session of yours (another login or display), so it cannot be brought forward here. Quit it there to use it here.</translation>
        </message>
        <message id="common.insert">
            <source>common.insert</source>
            <translation>Insert</translation>
        </message>
        <message id="common.speaking">
            <source>common.speaking</source>
            <translation>Listening…</translation>
        </message>
        <message id="common.stop">
            <source>common.stop</source>
            <translation>Stop</translation>
        </message>
        <message id="launcher.menu">
            <source>launcher.menu</source>
            <translation>Menu</translation>
        </message>
        <message id="launcher.noTray">
            <source>launcher.noTray</source>
            <translation>No system tray was found, so this window keeps Parlanscribe within reach.</translation>
        </message>
        <message id="menu.checkForUpdates">
            <source>menu.checkForUpdates</source>
            <translation>Check for Updates…</translation>
        </message>
        <message id="menu.checkForUpdates.unavailable">
            <source>menu.checkForUpdates.unavailable</source>
            <translation>Check for Updates (no release feed in this build)</translation>
        </message>
        <message id="menu.dictionary">
            <source>menu.dictionary</source>
            <translation>Dictionary</translation>
        </message>
        <message id="menu.history">
            <source>menu.history</source>
            <translation>History</translation>
        </message>
        <message id="menu.language">
            <source>menu.language</source>
            <translation>Language</translation>
        </message>
        <message id="menu.lastTranscription">
            <source>menu.lastTranscription</source>
            <translation>Last Transcription</translation>
        </message>
        <message id="menu.quit">
            <source>menu.quit</source>
            <translation>Quit Parlanscribe</translation>
        </message>
        <message id="menu.retryModelDownload">
            <source>menu.retryModelDownload</source>
            <translation>Retry Model Download</translation>
        </message>
        <message id="menu.settings">
            <source>menu.settings</source>
            <translation>Settings…</translation>
        </message>
        <message id="menu.startRecording">
            <source>menu.startRecording</source>
            <translation>Start Dictation</translation>
        </message>
        <message id="menu.stopRecording">
            <source>menu.stopRecording</source>
            <translation>Stop Dictation</translation>
        </message>
        <message id="menu.textToSpeech">
            <source>menu.textToSpeech</source>
            <translation>Text to Speech</translation>
        </message>
        <message id="menu.tools">
            <source>menu.tools</source>
            <translation>Tools</translation>
        </message>
        <message id="menu.transcribeFile">
            <source>menu.transcribeFile</source>
            <translation>Transcribe File…</translation>
        </message>
        <message id="menu.transcription">
            <source>menu.transcription</source>
            <translation>Transcription</translation>
        </message>
        <message id="notify.guideUnfinished.body">
            <source>notify.guideUnfinished.body</source>
            <translation>%1 starts dictation once the first-run guide is finished; on the guide's test step it starts the test dictation.</translation>
        </message>
        <message id="notify.guideUnfinished.damaged">
            <source>notify.guideUnfinished.damaged</source>
            <translation>%1 starts dictation once the first-run guide is finished: the speech recognition model file on this computer is damaged or incomplete, and the guide still has to download a checked copy (about %2).</translation>
        </message>
        <message id="notify.guideUnfinished.downloading">
            <source>notify.guideUnfinished.downloading</source>
            <translation>%1 starts dictation once the first-run guide is finished: the guide is downloading the speech recognition model (%2% done).</translation>
        </message>
        <message id="notify.guideUnfinished.loading">
            <source>notify.guideUnfinished.loading</source>
            <translation>%1 starts dictation once the first-run guide is finished: the guide is loading the speech recognition model.</translation>
        </message>
        <message id="notify.guideUnfinished.noModel">
            <source>notify.guideUnfinished.noModel</source>
            <translation>%1 starts dictation once the first-run guide is finished: the guide still has to download the speech recognition model.</translation>
        </message>
        <message id="notify.guideUnfinished.onDisk">
            <source>notify.guideUnfinished.onDisk</source>
            <translation>%1 starts dictation once the first-run guide is finished: the guide still has to load the speech recognition model, which is already on this computer and checked (nothing will be downloaded).</translation>
        </message>
        <message id="notify.guideUnfinished.reopen">
            <source>notify.guideUnfinished.reopen</source>
            <translation>The guide opens again at the next start of Parlanscribe.</translation>
        </message>
        <message id="notify.guideUnfinished.unchecked">
            <source>notify.guideUnfinished.unchecked</source>
            <translation>%1 starts dictation once the first-run guide is finished: the guide still has to check and load the speech recognition model found on this computer (it is downloaded again if it is damaged).</translation>
        </message>
        <message id="notify.hotkey.hint">
            <source>notify.hotkey.hint</source>
            <translation>Meanwhile, start dictation from the Parlanscribe menu: each start from the menu tries to register %1 again.</translation>
        </message>
        <message id="notify.hotkey.title">
            <source>notify.hotkey.title</source>
            <translation>Global hotkey unavailable</translation>
        </message>
        <message id="notify.instanceLock.keptAside">
            <source>notify.instanceLock.keptAside</source>
            <translation>%1 in %2 was not a regular file. It was kept as %3 and a new lock was made.</translation>
        </message>
        <message id="notify.instanceLock.notYoursAlone">
            <source>notify.instanceLock.notYoursAlone</source>
            <translation>%1 in %2 was not yours alone (another user's, left by a run as root say, or with a second name elsewhere). It was kept as %3, untouched, and a lock of your own was made.</translation>
        </message>
        <message id="notify.instanceLock.title">
            <source>notify.instanceLock.title</source>
            <translation>A problem with the instance lock</translation>
        </message>
        <message id="notify.instanceLock.unguarded">
            <source>notify.instanceLock.unguarded</source>
            <translation>%1 in %2 cannot be used (%3). This run does not keep a second copy of Parlanscribe from starting.</translation>
        </message>
        <message id="notify.keptDictations.body">
            <source>notify.keptDictations.body</source>
            <translation>What you were dictating when Parlanscribe last quit has been recognised and added to the history, dated when you said it. Dictations recovered: %1.</translation>
        </message>
        <message id="notify.keptDictations.firstHourOnly">
            <source>notify.keptDictations.firstHourOnly</source>
            <translation>Of a dictation longer than an hour, only its first hour was kept.</translation>
        </message>
        <message id="notify.keptDictations.title">
            <source>notify.keptDictations.title</source>
            <translation>Dictation recovered</translation>
        </message>
        <message id="notify.keptNotSetAside.body">
            <source>notify.keptNotSetAside.body</source>
            <translation>The recording of what you were dictating when Parlanscribe last quit gave no words for the history, and it could not be set aside (%3). It stays as %1 in %2 for you to listen to; the next start tries again.</translation>
        </message>
        <message id="notify.keptNotSetAside.noAnswer">
            <source>notify.keptNotSetAside.noAnswer</source>
            <translation>the folder does not answer</translation>
        </message>
        <message id="notify.keptUnrecognised.body">
            <source>notify.keptUnrecognised.body</source>
            <translation>The recording of what you were dictating when Parlanscribe last quit gave no words for the history: nothing louder than silence was heard, none were recognised, or the replacements in the Dictionary took them all. It is kept as %1 in %2 for you to listen to; of more than %3 such recordings the oldest are removed.</translation>
        </message>
        <message id="notify.keptUnrecognised.title">
            <source>notify.keptUnrecognised.title</source>
            <translation>A recovered dictation has no words</translation>
        </message>
        <message id="notify.modelDownloading.body">
            <source>notify.modelDownloading.body</source>
            <translation>The speech recognition model is being downloaded (%1% done); dictation can start once it is loaded.</translation>
        </message>
        <message id="notify.modelFailed.hint">
            <source>notify.modelFailed.hint</source>
            <translation>“Retry Model Download” in the Parlanscribe menu fetches a verified copy.</translation>
        </message>
        <message id="notify.modelFailed.title">
            <source>notify.modelFailed.title</source>
            <translation>Speech model unavailable</translation>
        </message>
        <message id="notify.modelLoading.body">
            <source>notify.modelLoading.body</source>
            <translation>The speech recognition model is being loaded; dictation can start once it is ready.</translation>
        </message>
        <message id="notify.nothingHeard.body">
            <source>notify.nothingHeard.body</source>
            <translation>The microphone brought nothing louder than silence, so nothing was recognised, pasted or kept. Check that the right microphone is chosen and not muted, and the voice sensitivity in the settings.</translation>
        </message>
        <message id="notify.nothingHeard.title">
            <source>notify.nothingHeard.title</source>
            <translation>Nothing was heard</translation>
        </message>
        <message id="notify.nothingRecognised.body">
            <source>notify.nothingRecognised.body</source>
            <translation>No words were recognised in the dictation, so nothing was pasted or kept. Check that the right microphone is chosen and that it hears you.</translation>
        </message>
        <message id="notify.nothingRecognised.title">
            <source>notify.nothingRecognised.title</source>
            <translation>Nothing was recognised</translation>
        </message>
        <message id="notify.pasteFailed.body">
            <source>notify.pasteFailed.body</source>
            <translation>%1 It is also kept in the history.</translation>
        </message>
        <message id="notify.pasteFailed.title">
            <source>notify.pasteFailed.title</source>
            <translation>The dictation was not pasted</translation>
        </message>
        <message id="notify.pressWhileKeeping.body">
            <source>notify.pressWhileKeeping.body</source>
            <translation>What you dictated is being saved because the session is ending. Press again in a moment.</translation>
        </message>
        <message id="notify.pressWhileQuitting.body">
            <source>notify.pressWhileQuitting.body</source>
            <translation>Parlanscribe is closing and saving what you dictated; no new dictation starts.</translation>
        </message>
        <message id="notify.recordingStopped.kept">
            <source>notify.recordingStopped.kept</source>
            <translation>What was said until then is recognised and kept as usual.</translation>
        </message>
        <message id="notify.recordingStopped.title">
            <source>notify.recordingStopped.title</source>
            <translation>The recording stopped</translation>
        </message>
        <message id="notify.replacedAway.body">
            <source>notify.replacedAway.body</source>
            <translation>Words were recognised, but the replacements in the %1 took every one of them, so nothing was pasted or kept. Check the replacements that put nothing in place of a word.</translation>
        </message>
        <message id="notify.replacedAway.title">
            <source>notify.replacedAway.title</source>
            <translation>Every word was replaced</translation>
        </message>
        <message id="notify.replacementCut.body">
            <source>notify.replacementCut.body</source>
            <translation>The replacement “%1” → “%2” would have made the dictated text far too long, so it and the replacements after it were not applied. The text was kept as the earlier ones left it. Look in the dictionary for replacements that feed each other or give very long text.</translation>
        </message>
        <message id="notify.replacementCut.title">
            <source>notify.replacementCut.title</source>
            <translation>Dictionary replacement stopped</translation>
        </message>
        <message id="notify.saveFailed.body">
            <source>notify.saveFailed.body</source>
            <translation>%1 could not be written in %2 (%3). The previous file is unchanged; your latest changes are kept until Parlanscribe quits.</translation>
        </message>
        <message id="notify.saveFailed.title">
            <source>notify.saveFailed.title</source>
            <translation>Could not save</translation>
        </message>
        <message id="notify.settingsPartlyReset.body">
            <source>notify.settingsPartlyReset.body</source>
            <translation>These settings held values Parlanscribe could not use and are back at their defaults: %1. All other settings were kept.</translation>
        </message>
        <message id="notify.settingsPartlyReset.kept">
            <source>notify.settingsPartlyReset.kept</source>
            <translation>The file as it was is kept as %1 in %2.</translation>
        </message>
        <message id="notify.settingsPartlyReset.title">
            <source>notify.settingsPartlyReset.title</source>
            <translation>Some settings could not be read</translation>
        </message>
        <message id="notify.settingsReset.body">
            <source>notify.settingsReset.body</source>
            <translation>Parlanscribe started with its default settings. Your previous settings file was kept as %1 in %2.</translation>
        </message>
        <message id="notify.settingsReset.title">
            <source>notify.settingsReset.title</source>
            <translation>Settings could not be read</translation>
        </message>
        <message id="notify.speechFailed.body">
            <source>notify.speechFailed.body</source>
            <translation>The speaker is not available: the sound system refused the sound or went away. Check that it runs (PulseAudio, or PipeWire with its pulse server) and that an output device is connected, then try again.</translation>
        </message>
        <message id="notify.speechFailed.title">
            <source>notify.speechFailed.title</source>
            <translation>Speech could not be played</translation>
        </message>
        <message id="notify.startRefused.title">
            <source>notify.startRefused.title</source>
            <translation>Dictation did not start</translation>
        </message>
        <message id="retranscription.skip">
            <source>retranscription.skip</source>
            <translation>Skip</translation>
        </message>
        <message id="retranscription.wholeRecording">
            <source>retranscription.wholeRecording</source>
            <translation>Recognising the whole recording…</translation>
        </message>
        <message id="status.downloadingModel">
            <source>status.downloadingModel</source>
            <translation>Downloading the speech model… %1%</translation>
        </message>
        <message id="status.modelNotLoaded">
            <source>status.modelNotLoaded</source>
            <translation>Speech model not loaded</translation>
        </message>
        <message id="status.recognisingKeptDictation">
            <source>status.recognisingKeptDictation</source>
            <translation>Ready. Recognising a dictation kept from an earlier run…</translation>
        </message>
        <message id="status.recognisingKeptDictation.progress">
            <source>status.recognisingKeptDictation.progress</source>
            <translation>Ready. Recognising a dictation kept from an earlier run… %1%</translation>
        </message>
        <message id="update.available">
            <source>update.available</source>
            <translation>Parlanscribe %1 is available; you have %2.</translation>
        </message>
        <message id="update.error.busy">
            <source>update.error.busy</source>
            <translation>An update check is already running.</translation>
        </message>
        <message id="update.error.malformedFeed">
            <source>update.error.malformedFeed</source>
            <translation>The update server sent an answer that Parlanscribe does not understand.</translation>
        </message>
        <message id="update.error.network">
            <source>update.error.network</source>
            <translation>Could not reach the update server. Check your connection and try again later.</translation>
        </message>
        <message id="update.error.noFeed">
            <source>update.error.noFeed</source>
            <translation>This build of Parlanscribe has no update address, so it cannot check for updates.</translation>
        </message>
        <message id="update.openReleasePage">
            <source>update.openReleasePage</source>
            <translation>Open the release page</translation>
        </message>
        <message id="update.title">
            <source>update.title</source>
            <translation>Software Update</translation>
        </message>
        <message id="update.upToDate">
            <source>update.upToDate</source>
            <translation>Parlanscribe %1 is the newest version.</translation>
        </message>
    </context>
</TS>
