<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name />
        <message id="qwen3tts.error.cacheFolder %@ %@">
            <source>qwen3tts.error.cacheFolder %@ %@</source>
            <translation>The neural voice cannot be kept in %1: %2. Check that this folder can be made and written, or set QWEN3_CACHE_DIR to another folder.</translation>
        </message>
        <message id="qwen3tts.error.cancelled">
            <source>qwen3tts.error.cancelled</source>
            <translation>Speech generation was cancelled.</translation>
        </message>
        <message id="qwen3tts.error.downloadFailed %@">
            <source>qwen3tts.error.downloadFailed %@</source>
            <translation>The neural voice could not be downloaded: %1</translation>
        </message>
        <message id="qwen3tts.error.emptyText">
            <source>qwen3tts.error.emptyText</source>
            <translation>There is no text to speak.</translation>
        </message>
        <message id="qwen3tts.error.modelNotLoaded">
            <source>qwen3tts.error.modelNotLoaded</source>
            <translation>The neural voice model is not loaded.</translation>
        </message>
        <message id="qwen3tts.error.modelUnavailable">
            <source>qwen3tts.error.modelUnavailable</source>
            <translation>This build of Parlanscribe has no neural voice model yet; the system voice reads aloud instead.</translation>
        </message>
        <message id="qwen3tts.error.unsafeFileName %@">
            <source>qwen3tts.error.unsafeFileName %@</source>
            <translation>the model hub named a file that cannot be saved safely (%1). Parlanscribe may need an update.</translation>
        </message>
        <message id="qwen3tts.error.unusable %@">
            <source>qwen3tts.error.unusable %@</source>
            <translation>The neural voice's files in %1 cannot be loaded: they are damaged or belong to another version. Delete that folder and download the voice again.</translation>
        </message>
        <message id="settings.section.ttsEngine">
            <source>settings.section.ttsEngine</source>
            <translation>Speech Engine</translation>
        </message>
        <message id="settings.section.ttsParams">
            <source>settings.section.ttsParams</source>
            <translation>Speech</translation>
        </message>
        <message id="settings.section.ttsPersonalVoice">
            <source>settings.section.ttsPersonalVoice</source>
            <translation>Personal Voice</translation>
        </message>
        <message id="settings.section.ttsQwen3Model">
            <source>settings.section.ttsQwen3Model</source>
            <translation>Neural Voice Model</translation>
        </message>
        <message id="settings.section.ttsQwen3Params">
            <source>settings.section.ttsQwen3Params</source>
            <translation>Neural Voice Settings</translation>
        </message>
        <message id="settings.section.ttsVoice">
            <source>settings.section.ttsVoice</source>
            <translation>Voice</translation>
        </message>
        <message id="settings.tts.engine">
            <source>settings.tts.engine</source>
            <translation>Engine</translation>
        </message>
        <message id="settings.tts.engine.qwen3.description">
            <source>settings.tts.engine.qwen3.description</source>
            <translation>A neural model that runs on this computer. It sounds more natural and needs a one-time download of about 1.5 GB.</translation>
        </message>
        <message id="settings.tts.enhancedHint">
            <source>settings.tts.enhancedHint</source>
            <translation>Voices come from espeak-ng. Install more voice data packages to get more voices.</translation>
        </message>
        <message id="settings.tts.paragraphPause">
            <source>settings.tts.paragraphPause</source>
            <translation>Pause between paragraphs</translation>
        </message>
        <message id="settings.tts.paragraphPause.long">
            <source>settings.tts.paragraphPause.long</source>
            <translation>Long</translation>
        </message>
        <message id="settings.tts.paragraphPause.none">
            <source>settings.tts.paragraphPause.none</source>
            <translation>None</translation>
        </message>
        <message id="settings.tts.personalVoice.authorize">
            <source>settings.tts.personalVoice.authorize</source>
            <translation>Allow Personal Voices</translation>
        </message>
        <message id="settings.tts.personalVoice.authorized">
            <source>settings.tts.personalVoice.authorized</source>
            <translation>Personal voices can be used.</translation>
        </message>
        <message id="settings.tts.personalVoice.denied">
            <source>settings.tts.personalVoice.denied</source>
            <translation>Access to personal voices was denied.</translation>
        </message>
        <message id="settings.tts.personalVoice.description">
            <source>settings.tts.personalVoice.description</source>
            <translation>Personal voices are voices made from your own recordings. The system synthesiser on this computer does not offer them.</translation>
        </message>
        <message id="settings.tts.pitch">
            <source>settings.tts.pitch</source>
            <translation>Pitch</translation>
        </message>
        <message id="settings.tts.pitch.high">
            <source>settings.tts.pitch.high</source>
            <translation>High</translation>
        </message>
        <message id="settings.tts.pitch.low">
            <source>settings.tts.pitch.low</source>
            <translation>Low</translation>
        </message>
        <message id="settings.tts.preview">
            <source>settings.tts.preview</source>
            <translation>Preview</translation>
        </message>
        <message id="settings.tts.previewTextEN">
            <source>settings.tts.previewTextEN</source>
            <translation>Hello! This is how I will read your texts aloud.</translation>
        </message>
        <message id="settings.tts.previewTextRU">
            <source>settings.tts.previewTextRU</source>
            <translation>Привет! Так я буду читать ваши тексты вслух.</translation>
        </message>
        <message id="settings.tts.qwen3.cachedLocally">
            <source>settings.tts.qwen3.cachedLocally</source>
            <translation>The model is downloaded and kept on this computer.</translation>
        </message>
        <message id="settings.tts.qwen3.download">
            <source>settings.tts.qwen3.download</source>
            <translation>Download Model</translation>
        </message>
        <message id="settings.tts.qwen3.downloadSize">
            <source>settings.tts.qwen3.downloadSize</source>
            <translation>About 1.5 GB</translation>
        </message>
        <message id="settings.tts.qwen3.downloading">
            <source>settings.tts.qwen3.downloading</source>
            <translation>Downloading and loading the model…</translation>
        </message>
        <message id="settings.tts.qwen3.eosLogitBias">
            <source>settings.tts.qwen3.eosLogitBias</source>
            <translation>Ending bias</translation>
        </message>
        <message id="settings.tts.qwen3.eosLogitBias.hint">
            <source>settings.tts.qwen3.eosLogitBias.hint</source>
            <translation>Higher values end each piece of speech sooner.</translation>
        </message>
        <message id="settings.tts.qwen3.eosLogitBias.long">
            <source>settings.tts.qwen3.eosLogitBias.long</source>
            <translation>Longer</translation>
        </message>
        <message id="settings.tts.qwen3.eosLogitBias.short">
            <source>settings.tts.qwen3.eosLogitBias.short</source>
            <translation>Shorter</translation>
        </message>
        <message id="settings.tts.qwen3.loadIntoMemory">
            <source>settings.tts.qwen3.loadIntoMemory</source>
            <translation>Load into Memory</translation>
        </message>
        <message id="settings.tts.qwen3.modelDescription">
            <source>settings.tts.qwen3.modelDescription</source>
            <translation>The model is kept in your cache folder and never leaves this computer.</translation>
        </message>
        <message id="settings.tts.qwen3.modelLoaded">
            <source>settings.tts.qwen3.modelLoaded</source>
            <translation>Model loaded</translation>
        </message>
        <message id="settings.tts.qwen3.paramsDescription">
            <source>settings.tts.qwen3.paramsDescription</source>
            <translation>These values shape how the neural model speaks. The defaults suit most texts.</translation>
        </message>
        <message id="settings.tts.qwen3.repetitionPenalty">
            <source>settings.tts.qwen3.repetitionPenalty</source>
            <translation>Repetition penalty</translation>
        </message>
        <message id="settings.tts.qwen3.repetitionPenalty.hint">
            <source>settings.tts.qwen3.repetitionPenalty.hint</source>
            <translation>Higher values keep the model from repeating sounds.</translation>
        </message>
        <message id="settings.tts.qwen3.resetDefaults">
            <source>settings.tts.qwen3.resetDefaults</source>
            <translation>Reset to Defaults</translation>
        </message>
        <message id="settings.tts.qwen3.speaker">
            <source>settings.tts.qwen3.speaker</source>
            <translation>Speaker</translation>
        </message>
        <message id="settings.tts.qwen3.speakerDefault">
            <source>settings.tts.qwen3.speakerDefault</source>
            <translation>Default</translation>
        </message>
        <message id="settings.tts.qwen3.temperature">
            <source>settings.tts.qwen3.temperature</source>
            <translation>Temperature</translation>
        </message>
        <message id="settings.tts.qwen3.temperature.creative">
            <source>settings.tts.qwen3.temperature.creative</source>
            <translation>Expressive</translation>
        </message>
        <message id="settings.tts.qwen3.temperature.hint">
            <source>settings.tts.qwen3.temperature.hint</source>
            <translation>Lower values read evenly; higher values vary the delivery more.</translation>
        </message>
        <message id="settings.tts.qwen3.temperature.stable">
            <source>settings.tts.qwen3.temperature.stable</source>
            <translation>Stable</translation>
        </message>
        <message id="settings.tts.qwen3.topP">
            <source>settings.tts.qwen3.topP</source>
            <translation>Top-p</translation>
        </message>
        <message id="settings.tts.qwen3.topP.hint">
            <source>settings.tts.qwen3.topP.hint</source>
            <translation>How much of the likeliest sound the model chooses from.</translation>
        </message>
        <message id="settings.tts.qwen3.unload">
            <source>settings.tts.qwen3.unload</source>
            <translation>Unload from Memory</translation>
        </message>
        <message id="settings.tts.rate">
            <source>settings.tts.rate</source>
            <translation>Rate</translation>
        </message>
        <message id="settings.tts.rate.fast">
            <source>settings.tts.rate.fast</source>
            <translation>Fast</translation>
        </message>
        <message id="settings.tts.rate.slow">
            <source>settings.tts.rate.slow</source>
            <translation>Slow</translation>
        </message>
        <message id="settings.tts.resetDefaults">
            <source>settings.tts.resetDefaults</source>
            <translation>Reset to Defaults</translation>
        </message>
        <message id="settings.tts.voiceDefault">
            <source>settings.tts.voiceDefault</source>
            <translation>Default</translation>
        </message>
        <message id="settings.tts.voiceEN">
            <source>settings.tts.voiceEN</source>
            <translation>English voice</translation>
        </message>
        <message id="settings.tts.voiceQuality.enhanced">
            <source>settings.tts.voiceQuality.enhanced</source>
            <translation>Enhanced</translation>
        </message>
        <message id="settings.tts.voiceQuality.personal">
            <source>settings.tts.voiceQuality.personal</source>
            <translation>Personal</translation>
        </message>
        <message id="settings.tts.voiceQuality.premium">
            <source>settings.tts.voiceQuality.premium</source>
            <translation>Premium</translation>
        </message>
        <message id="settings.tts.voiceRU">
            <source>settings.tts.voiceRU</source>
            <translation>Russian voice</translation>
        </message>
        <message id="settings.tts.volume">
            <source>settings.tts.volume</source>
            <translation>Volume</translation>
        </message>
        <message id="tts.cancel">
            <source>tts.cancel</source>
            <translation>Cancel</translation>
        </message>
        <message id="tts.cancelExport">
            <source>tts.cancelExport</source>
            <translation>Cancel Export</translation>
        </message>
        <message id="tts.chars %lld">
            <source>tts.chars %lld</source>
            <translation>%1 characters</translation>
        </message>
        <message id="tts.clear">
            <source>tts.clear</source>
            <translation>Clear</translation>
        </message>
        <message id="tts.engine.qwen3.active">
            <source>tts.engine.qwen3.active</source>
            <translation>Qwen3 neural voice</translation>
        </message>
        <message id="tts.exportAudio">
            <source>tts.exportAudio</source>
            <translation>Export Audio</translation>
        </message>
        <message id="tts.exportFailed">
            <source>tts.exportFailed</source>
            <translation>Export failed</translation>
        </message>
        <message id="tts.exportPanel.title">
            <source>tts.exportPanel.title</source>
            <translation>Export Spoken Audio</translation>
        </message>
        <message id="tts.generating">
            <source>tts.generating</source>
            <translation>Generating speech…</translation>
        </message>
        <message id="tts.generatingProgress ">
            <source>tts.generatingProgress </source>
            <translation>Generating speech… %1 of %2</translation>
        </message>
        <message id="tts.pasteFromClipboard">
            <source>tts.pasteFromClipboard</source>
            <translation>Paste</translation>
        </message>
        <message id="tts.pause">
            <source>tts.pause</source>
            <translation>Pause</translation>
        </message>
        <message id="tts.placeholder">
            <source>tts.placeholder</source>
            <translation>Type or paste the text to read aloud…</translation>
        </message>
        <message id="tts.play">
            <source>tts.play</source>
            <translation>Play</translation>
        </message>
        <message id="tts.qwen3.notDownloaded">
            <source>tts.qwen3.notDownloaded</source>
            <translation>The neural voice is not downloaded yet, so the system voice reads aloud until it is.</translation>
        </message>
        <message id="tts.resume">
            <source>tts.resume</source>
            <translation>Resume</translation>
        </message>
        <message id="tts.speed">
            <source>tts.speed</source>
            <translation>Speed</translation>
        </message>
        <message id="tts.stop">
            <source>tts.stop</source>
            <translation>Stop</translation>
        </message>
        <message id="tts.voice">
            <source>tts.voice</source>
            <translation>Voice</translation>
        </message>
        <message id="tts.windowTitle">
            <source>tts.windowTitle</source>
            <translation>Text to Speech</translation>
        </message>
        <message id="tts.words %lld">
            <source>tts.words %lld</source>
            <translation>%1 words</translation>
        </message>
    </context>
</TS>
