<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
    <context>
        <name />
        <message id="ffmpeg.error.cancelled">
            <source>ffmpeg.error.cancelled</source>
            <translation>Se canceló la conversión.</translation>
        </message>
        <message id="ffmpeg.error.failed %@">
            <source>ffmpeg.error.failed %@</source>
            <translation>ffmpeg falló: %1</translation>
        </message>
        <message id="ffmpeg.error.launchFailed %@">
            <source>ffmpeg.error.launchFailed %@</source>
            <translation>No se pudo iniciar ffmpeg: %1</translation>
        </message>
        <message id="ffmpeg.error.notInstalled">
            <source>ffmpeg.error.notInstalled</source>
            <translation>ffmpeg no está instalado. Instálelo con: sudo apt install ffmpeg</translation>
        </message>
        <message id="ffmpeg.error.signalled %@">
            <source>ffmpeg.error.signalled %@</source>
            <translation>ffmpeg terminó por la señal %1 (lo detuvo otro programa o la falta de memoria).</translation>
        </message>
        <message id="ffmpeg.error.timedOut %@">
            <source>ffmpeg.error.timedOut %@</source>
            <translation>ffmpeg no terminó en %1 min y se detuvo.</translation>
        </message>
        <message id="fileAudio.error.cancelled">
            <source>fileAudio.error.cancelled</source>
            <translation>Se canceló la lectura del archivo.</translation>
        </message>
        <message id="fileAudio.error.conversionFailed">
            <source>fileAudio.error.conversionFailed</source>
            <translation>No se pudo convertir el audio para el reconocimiento.</translation>
        </message>
        <message id="fileAudio.error.folderNotAnswering %@">
            <source>fileAudio.error.folderNotAnswering %@</source>
            <translation>La carpeta %1 no responde (¿un recurso de red caído?). Vuelva a intentarlo cuando responda.</translation>
        </message>
        <message id="fileAudio.error.notFound">
            <source>fileAudio.error.notFound</source>
            <translation>No se encontró el archivo.</translation>
        </message>
        <message id="fileAudio.error.notMedia">
            <source>fileAudio.error.notMedia</source>
            <translation>El archivo no contiene audio ni vídeo.</translation>
        </message>
        <message id="fileAudio.error.notRegularFile">
            <source>fileAudio.error.notRegularFile</source>
            <translation>No es un archivo normal: es una tubería, un dispositivo o una carpeta.</translation>
        </message>
        <message id="fileAudio.error.notTransportStream">
            <source>fileAudio.error.notTransportStream</source>
            <translation>El archivo no es un flujo de transporte MPEG.</translation>
        </message>
        <message id="fileAudio.error.outOfMemory">
            <source>fileAudio.error.outOfMemory</source>
            <translation>Leer este archivo requeriría más memoria de la que puede usar.</translation>
        </message>
        <message id="fileAudio.error.readFailed %@">
            <source>fileAudio.error.readFailed %@</source>
            <translation>No se puede leer el audio: %1</translation>
        </message>
        <message id="fileAudio.error.requiresFFmpeg %@">
            <source>fileAudio.error.requiresFFmpeg %@</source>
            <translation>Los archivos %1 necesitan ffmpeg. Instálelo con: sudo apt install ffmpeg</translation>
        </message>
        <message id="fileAudio.error.sampleRate %@">
            <source>fileAudio.error.sampleRate %@</source>
            <translation>La frecuencia de muestreo del archivo (%1 Hz) está fuera de lo que usa el audio real.</translation>
        </message>
        <message id="fileAudio.error.timedOut">
            <source>fileAudio.error.timedOut</source>
            <translation>La lectura del archivo tardó demasiado y se detuvo.</translation>
        </message>
        <message id="fileAudio.error.timedOutInFolder %@">
            <source>fileAudio.error.timedOutInFolder %@</source>
            <translation>Se detuvo la lectura del archivo: la carpeta %1 no responde (¿un recurso de red caído?). Vuelva a intentarlo cuando responda.</translation>
        </message>
        <message id="fileAudio.error.tooLong %@">
            <source>fileAudio.error.tooLong %@</source>
            <translation>El sonido de este archivo dura más de %1, el máximo para un archivo.</translation>
        </message>
        <message id="fileAudio.error.tooManyStuck %@">
            <source>fileAudio.error.tooManyStuck %@</source>
            <translation>No se leyó la carpeta %1: demasiadas carpetas ya no responden (¿recursos de red caídos?). Vuelva a intentarlo cuando respondan.</translation>
        </message>
        <message id="fileAudio.error.unsupportedFormat">
            <source>fileAudio.error.unsupportedFormat</source>
            <translation>Este formato de archivo no es compatible.</translation>
        </message>
        <message id="videoAudio.error.cancelled">
            <source>videoAudio.error.cancelled</source>
            <translation>Se canceló la extracción de la pista de sonido.</translation>
        </message>
        <message id="videoAudio.error.extractionFailed %@">
            <source>videoAudio.error.extractionFailed %@</source>
            <translation>No se puede extraer la pista de sonido: %1</translation>
        </message>
        <message id="videoAudio.error.noAudioTrack">
            <source>videoAudio.error.noAudioTrack</source>
            <translation>El archivo no tiene pista de sonido.</translation>
        </message>
        <message id="videoAudio.error.unsupportedCodec %@">
            <source>videoAudio.error.unsupportedCodec %@</source>
            <translation>El códec de la pista de sonido no es compatible: %1</translation>
        </message>
    </context>
</TS>
