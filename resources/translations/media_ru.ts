<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru">
    <context>
        <name />
        <message id="ffmpeg.error.cancelled">
            <source>ffmpeg.error.cancelled</source>
            <translation>Преобразование отменено.</translation>
        </message>
        <message id="ffmpeg.error.failed %@">
            <source>ffmpeg.error.failed %@</source>
            <translation>Ошибка ffmpeg: %1</translation>
        </message>
        <message id="ffmpeg.error.launchFailed %@">
            <source>ffmpeg.error.launchFailed %@</source>
            <translation>Не удалось запустить ffmpeg: %1</translation>
        </message>
        <message id="ffmpeg.error.notInstalled">
            <source>ffmpeg.error.notInstalled</source>
            <translation>ffmpeg не установлен. Установите его: sudo apt install ffmpeg</translation>
        </message>
        <message id="ffmpeg.error.signalled %@">
            <source>ffmpeg.error.signalled %@</source>
            <translation>ffmpeg был остановлен сигналом %1 (его остановила другая программа или нехватка памяти).</translation>
        </message>
        <message id="ffmpeg.error.timedOut %@">
            <source>ffmpeg.error.timedOut %@</source>
            <translation>ffmpeg не завершился за %1 мин и был остановлен.</translation>
        </message>
        <message id="fileAudio.error.cancelled">
            <source>fileAudio.error.cancelled</source>
            <translation>Чтение файла отменено.</translation>
        </message>
        <message id="fileAudio.error.conversionFailed">
            <source>fileAudio.error.conversionFailed</source>
            <translation>Не удалось преобразовать звук для распознавания.</translation>
        </message>
        <message id="fileAudio.error.folderNotAnswering %@">
            <source>fileAudio.error.folderNotAnswering %@</source>
            <translation>Папка %1 не отвечает (сетевой ресурс недоступен?). Повторите, когда она снова ответит.</translation>
        </message>
        <message id="fileAudio.error.notFound">
            <source>fileAudio.error.notFound</source>
            <translation>Файл не найден.</translation>
        </message>
        <message id="fileAudio.error.notMedia">
            <source>fileAudio.error.notMedia</source>
            <translation>В файле нет ни аудио, ни видео.</translation>
        </message>
        <message id="fileAudio.error.notRegularFile">
            <source>fileAudio.error.notRegularFile</source>
            <translation>Не обычный файл, а канал, устройство или папка.</translation>
        </message>
        <message id="fileAudio.error.notTransportStream">
            <source>fileAudio.error.notTransportStream</source>
            <translation>Файл не является транспортным потоком MPEG.</translation>
        </message>
        <message id="fileAudio.error.outOfMemory">
            <source>fileAudio.error.outOfMemory</source>
            <translation>Для чтения этого файла нужно больше памяти, чем ему разрешено.</translation>
        </message>
        <message id="fileAudio.error.readFailed %@">
            <source>fileAudio.error.readFailed %@</source>
            <translation>Не удалось прочитать звук: %1</translation>
        </message>
        <message id="fileAudio.error.requiresFFmpeg %@">
            <source>fileAudio.error.requiresFFmpeg %@</source>
            <translation>Для файлов %1 нужен ffmpeg. Установите его: sudo apt install ffmpeg</translation>
        </message>
        <message id="fileAudio.error.sampleRate %@">
            <source>fileAudio.error.sampleRate %@</source>
            <translation>Частота дискретизации файла (%1 Гц) вне диапазона настоящего звука.</translation>
        </message>
        <message id="fileAudio.error.timedOut">
            <source>fileAudio.error.timedOut</source>
            <translation>Чтение файла заняло слишком много времени и было остановлено.</translation>
        </message>
        <message id="fileAudio.error.timedOutInFolder %@">
            <source>fileAudio.error.timedOutInFolder %@</source>
            <translation>Чтение файла остановлено: папка %1 не отвечает (сетевой ресурс недоступен?). Повторите, когда она снова ответит.</translation>
        </message>
        <message id="fileAudio.error.tooLong %@">
            <source>fileAudio.error.tooLong %@</source>
            <translation>Звук в этом файле длиннее %1 — это предел для одного файла.</translation>
        </message>
        <message id="fileAudio.error.tooManyStuck %@">
            <source>fileAudio.error.tooManyStuck %@</source>
            <translation>Папка %1 не читалась: слишком много папок уже не отвечают (сетевые ресурсы недоступны?). Повторите, когда они ответят.</translation>
        </message>
        <message id="fileAudio.error.unsupportedFormat">
            <source>fileAudio.error.unsupportedFormat</source>
            <translation>Этот формат файла не поддерживается.</translation>
        </message>
        <message id="videoAudio.error.cancelled">
            <source>videoAudio.error.cancelled</source>
            <translation>Извлечение звуковой дорожки отменено.</translation>
        </message>
        <message id="videoAudio.error.extractionFailed %@">
            <source>videoAudio.error.extractionFailed %@</source>
            <translation>Не удалось извлечь звуковую дорожку: %1</translation>
        </message>
        <message id="videoAudio.error.noAudioTrack">
            <source>videoAudio.error.noAudioTrack</source>
            <translation>В файле нет звуковой дорожки.</translation>
        </message>
        <message id="videoAudio.error.unsupportedCodec %@">
            <source>videoAudio.error.unsupportedCodec %@</source>
            <translation>Кодек звуковой дорожки не поддерживается: %1</translation>
        </message>
    </context>
</TS>
