<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name />
        <message id="ETA">
            <source>ETA</source>
            <translation>ETA</translation>
        </message>
        <message id="fileTranscription.addFiles">
            <source>fileTranscription.addFiles</source>
            <translation>Add files</translation>
        </message>
        <message id="fileTranscription.autoDetectHint">
            <source>fileTranscription.autoDetectHint</source>
            <translation>The language is detected in each file</translation>
        </message>
        <message id="fileTranscription.clearAll">
            <source>fileTranscription.clearAll</source>
            <translation>Clear All</translation>
        </message>
        <message id="fileTranscription.dropZone.formats %@">
            <source>fileTranscription.dropZone.formats %@</source>
            <translation>Supported formats: %1</translation>
        </message>
        <message id="fileTranscription.dropZone.subtitle">
            <source>fileTranscription.dropZone.subtitle</source>
            <translation>Audio and video files are transcribed on this computer</translation>
        </message>
        <message id="fileTranscription.dropZone.title">
            <source>fileTranscription.dropZone.title</source>
            <translation>Drop audio or video files here</translation>
        </message>
        <message id="fileTranscription.error.export">
            <source>fileTranscription.error.export</source>
            <translation>Could not export the transcripts</translation>
        </message>
        <message id="fileTranscription.error.save">
            <source>fileTranscription.error.save</source>
            <translation>Could not save the transcript</translation>
        </message>
        <message id="fileTranscription.error.summarize">
            <source>fileTranscription.error.summarize</source>
            <translation>Could not summarize</translation>
        </message>
        <message id="fileTranscription.error.translate">
            <source>fileTranscription.error.translate</source>
            <translation>Could not translate</translation>
        </message>
        <message id="fileTranscription.estimate %@">
            <source>fileTranscription.estimate %@</source>
            <translation>~%1</translation>
        </message>
        <message id="fileTranscription.export">
            <source>fileTranscription.export</source>
            <translation>Export</translation>
        </message>
        <message id="fileTranscription.exportAll">
            <source>fileTranscription.exportAll</source>
            <translation>Export All as Text…</translation>
        </message>
        <message id="fileTranscription.files">
            <source>fileTranscription.files</source>
            <translation>Files</translation>
        </message>
        <message id="fileTranscription.initializingModel">
            <source>fileTranscription.initializingModel</source>
            <translation>Loading the speech model…</translation>
        </message>
        <message id="fileTranscription.language">
            <source>fileTranscription.language</source>
            <translation>Language:</translation>
        </message>
        <message id="fileTranscription.language.autoShort">
            <source>fileTranscription.language.autoShort</source>
            <translation>Auto</translation>
        </message>
        <message id="fileTranscription.noFiles">
            <source>fileTranscription.noFiles</source>
            <translation>No files yet</translation>
        </message>
        <message id="fileTranscription.panel.audio">
            <source>fileTranscription.panel.audio</source>
            <translation>MPEG-4 audio</translation>
        </message>
        <message id="fileTranscription.panel.exportAll.title">
            <source>fileTranscription.panel.exportAll.title</source>
            <translation>Export All Transcripts to a Folder</translation>
        </message>
        <message id="fileTranscription.panel.exportAudio.title">
            <source>fileTranscription.panel.exportAudio.title</source>
            <translation>Export Spoken Audio</translation>
        </message>
        <message id="fileTranscription.panel.mediaFiles">
            <source>fileTranscription.panel.mediaFiles</source>
            <translation>Audio and video files</translation>
        </message>
        <message id="fileTranscription.panel.mediaFiles.title">
            <source>fileTranscription.panel.mediaFiles.title</source>
            <translation>Add Media Files</translation>
        </message>
        <message id="fileTranscription.panel.plainText">
            <source>fileTranscription.panel.plainText</source>
            <translation>Plain text</translation>
        </message>
        <message id="fileTranscription.panel.saveText.title">
            <source>fileTranscription.panel.saveText.title</source>
            <translation>Save Transcript</translation>
        </message>
        <message id="fileTranscription.percent %lld">
            <source>fileTranscription.percent %lld</source>
            <translation>%1%</translation>
        </message>
        <message id="fileTranscription.remove">
            <source>fileTranscription.remove</source>
            <translation>Remove</translation>
        </message>
        <message id="fileTranscription.result.cancelSummarization">
            <source>fileTranscription.result.cancelSummarization</source>
            <translation>Cancel the summary</translation>
        </message>
        <message id="fileTranscription.result.cancelTranslation">
            <source>fileTranscription.result.cancelTranslation</source>
            <translation>Cancel the translation</translation>
        </message>
        <message id="fileTranscription.result.chars %lld">
            <source>fileTranscription.result.chars %lld</source>
            <translation>%1 characters</translation>
        </message>
        <message id="fileTranscription.result.close">
            <source>fileTranscription.result.close</source>
            <translation>Close</translation>
        </message>
        <message id="fileTranscription.result.copy">
            <source>fileTranscription.result.copy</source>
            <translation>Copy</translation>
        </message>
        <message id="fileTranscription.result.play">
            <source>fileTranscription.result.play</source>
            <translation>Play</translation>
        </message>
        <message id="fileTranscription.result.save">
            <source>fileTranscription.result.save</source>
            <translation>Save…</translation>
        </message>
        <message id="fileTranscription.result.serverStarting">
            <source>fileTranscription.result.serverStarting</source>
            <translation>Starting the local language model…</translation>
        </message>
        <message id="fileTranscription.result.showFullText">
            <source>fileTranscription.result.showFullText</source>
            <translation>Full Text</translation>
        </message>
        <message id="fileTranscription.result.showOriginal">
            <source>fileTranscription.result.showOriginal</source>
            <translation>Original</translation>
        </message>
        <message id="fileTranscription.result.startingAI">
            <source>fileTranscription.result.startingAI</source>
            <translation>Starting…</translation>
        </message>
        <message id="fileTranscription.result.stop">
            <source>fileTranscription.result.stop</source>
            <translation>Stop</translation>
        </message>
        <message id="fileTranscription.result.summarize">
            <source>fileTranscription.result.summarize</source>
            <translation>Summarize</translation>
        </message>
        <message id="fileTranscription.result.timestamps">
            <source>fileTranscription.result.timestamps</source>
            <translation>Timestamps</translation>
        </message>
        <message id="fileTranscription.result.translate">
            <source>fileTranscription.result.translate</source>
            <translation>Translate</translation>
        </message>
        <message id="fileTranscription.result.words %lld">
            <source>fileTranscription.result.words %lld</source>
            <translation>%1 words</translation>
        </message>
        <message id="fileTranscription.retry">
            <source>fileTranscription.retry</source>
            <translation>Transcribe again</translation>
        </message>
        <message id="fileTranscription.selectFiles">
            <source>fileTranscription.selectFiles</source>
            <translation>Select Files…</translation>
        </message>
        <message id="fileTranscription.setupRequired">
            <source>fileTranscription.setupRequired</source>
            <translation>Finish the setup to transcribe</translation>
        </message>
        <message id="fileTranscription.status.completed">
            <source>fileTranscription.status.completed</source>
            <translation>Done</translation>
        </message>
        <message id="fileTranscription.status.failed">
            <source>fileTranscription.status.failed</source>
            <translation>Failed</translation>
        </message>
        <message id="fileTranscription.status.pending">
            <source>fileTranscription.status.pending</source>
            <translation>Waiting</translation>
        </message>
        <message id="fileTranscription.status.processing">
            <source>fileTranscription.status.processing</source>
            <translation>Transcribing…</translation>
        </message>
        <message id="fileTranscription.stop">
            <source>fileTranscription.stop</source>
            <translation>Stop</translation>
        </message>
        <message id="fileTranscription.transcribe">
            <source>fileTranscription.transcribe</source>
            <translation>Transcribe</translation>
        </message>
        <message id="fileTranscription.translation.download">
            <source>fileTranscription.translation.download</source>
            <translation>Download</translation>
        </message>
        <message id="fileTranscription.translation.modelMissing %@">
            <source>fileTranscription.translation.modelMissing %@</source>
            <translation>Translations and summaries run on the local language model %1, which is not downloaded yet. Download it now? It is several gigabytes.</translation>
        </message>
        <message id="fileTranscription.translation.modelMissing.title">
            <source>fileTranscription.translation.modelMissing.title</source>
            <translation>Language model needed</translation>
        </message>
        <message id="fileTranscription.viewResult">
            <source>fileTranscription.viewResult</source>
            <translation>Show the result</translation>
        </message>
        <message id="window.fileTranscription.title">
            <source>window.fileTranscription.title</source>
            <translation>Transcribe Files</translation>
        </message>
    </context>
</TS>
