<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
    <context>
        <name />
        <message id="ffmpeg.error.cancelled">
            <source>ffmpeg.error.cancelled</source>
            <translation>The conversion was cancelled.</translation>
        </message>
        <message id="ffmpeg.error.failed %@">
            <source>ffmpeg.error.failed %@</source>
            <translation>ffmpeg failed: %1</translation>
        </message>
        <message id="ffmpeg.error.launchFailed %@">
            <source>ffmpeg.error.launchFailed %@</source>
            <translation>ffmpeg could not be started: %1</translation>
        </message>
        <message id="ffmpeg.error.notInstalled">
            <source>ffmpeg.error.notInstalled</source>
            <translation>ffmpeg is not installed. Install it with: sudo apt install ffmpeg</translation>
        </message>
        <message id="ffmpeg.error.signalled %@">
            <source>ffmpeg.error.signalled %@</source>
            <translation>ffmpeg was ended by the signal %1 (another program or a shortage of memory stopped it).</translation>
        </message>
        <message id="ffmpeg.error.timedOut %@">
            <source>ffmpeg.error.timedOut %@</source>
            <translation>ffmpeg did not finish within %1 min and was stopped.</translation>
        </message>
        <message id="fileAudio.error.cancelled">
            <source>fileAudio.error.cancelled</source>
            <translation>Reading the file was cancelled.</translation>
        </message>
        <message id="fileAudio.error.conversionFailed">
            <source>fileAudio.error.conversionFailed</source>
            <translation>The audio could not be converted for recognition.</translation>
        </message>
        <message id="fileAudio.error.folderNotAnswering %@">
            <source>fileAudio.error.folderNotAnswering %@</source>
            <translation>The folder %1 does not answer (a network share that is down?). Try again once it answers.</translation>
        </message>
        <message id="fileAudio.error.notFound">
            <source>fileAudio.error.notFound</source>
            <translation>The file was not found.</translation>
        </message>
        <message id="fileAudio.error.notMedia">
            <source>fileAudio.error.notMedia</source>
            <translation>The file holds no audio or video.</translation>
        </message>
        <message id="fileAudio.error.notRegularFile">
            <source>fileAudio.error.notRegularFile</source>
            <translation>Not a regular file: a pipe, a device or a folder.</translation>
        </message>
        <message id="fileAudio.error.notTransportStream">
            <source>fileAudio.error.notTransportStream</source>
            <translation>The file is not an MPEG transport stream.</translation>
        </message>
        <message id="fileAudio.error.outOfMemory">
            <source>fileAudio.error.outOfMemory</source>
            <translation>Reading this file would take more memory than it may use.</translation>
        </message>
        <message id="fileAudio.error.readFailed %@">
            <source>fileAudio.error.readFailed %@</source>
            <translation>Cannot read the audio: %1</translation>
        </message>
        <message id="fileAudio.error.requiresFFmpeg %@">
            <source>fileAudio.error.requiresFFmpeg %@</source>
            <translation>%1 files need ffmpeg. Install it with: sudo apt install ffmpeg</translation>
        </message>
        <message id="fileAudio.error.sampleRate %@">
            <source>fileAudio.error.sampleRate %@</source>
            <translation>The file's sample rate (%1 Hz) is outside what real audio uses.</translation>
        </message>
        <message id="fileAudio.error.timedOut">
            <source>fileAudio.error.timedOut</source>
            <translation>Reading the file took too long and was stopped.</translation>
        </message>
        <message id="fileAudio.error.timedOutInFolder %@">
            <source>fileAudio.error.timedOutInFolder %@</source>
            <translation>Reading the file was stopped: the folder %1 does not answer (a network share that is down?). Try again once it answers.</translation>
        </message>
        <message id="fileAudio.error.tooLong %@">
            <source>fileAudio.error.tooLong %@</source>
            <translation>The sound of this file is longer than %1, the most one file may hold.</translation>
        </message>
        <message id="fileAudio.error.tooManyStuck %@">
            <source>fileAudio.error.tooManyStuck %@</source>
            <translation>The folder %1 was not read: too many folders already do not answer (network shares that are down?). Try again once they answer.</translation>
        </message>
        <message id="fileAudio.error.unsupportedFormat">
            <source>fileAudio.error.unsupportedFormat</source>
            <translation>This file format is not supported.</translation>
        </message>
        <message id="videoAudio.error.cancelled">
            <source>videoAudio.error.cancelled</source>
            <translation>Extracting the sound track was cancelled.</translation>
        </message>
        <message id="videoAudio.error.extractionFailed %@">
            <source>videoAudio.error.extractionFailed %@</source>
            <translation>Cannot extract the sound track: %1</translation>
        </message>
        <message id="videoAudio.error.noAudioTrack">
            <source>videoAudio.error.noAudioTrack</source>
            <translation>The file has no sound track.</translation>
        </message>
        <message id="videoAudio.error.unsupportedCodec %@">
            <source>videoAudio.error.unsupportedCodec %@</source>
            <translation>The sound track's codec is not supported: %1</translation>
        </message>
    </context>
</TS>
