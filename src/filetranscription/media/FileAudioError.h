#pragma once

#include "filetranscription/media/FFmpegError.h"
#include "filetranscription/media/VideoAudioError.h"

#include <QString>

// Why the media file reader gave no duration or no samples: its own checks and reads, or the
// error of the sound-track extractor or the ffmpeg converter it passed on.
struct FileAudioError {
    enum class Kind {
        ReadFailed,          // detail: the message, or systemError
        RequiresFFmpeg,      // detail: the file's extension in upper case ("MKV")
        FileNotFound,
        UnsupportedFormat,
        ConversionFailed,
        NotTransportStream,
        Video,               // `video` holds the extractor's error
        FFmpeg,              // `ffmpeg` holds the converter's error
        Cancelled,           // the operation was cancelled; show nothing
        NotMediaFile,        // empty, or no audio or video format at all
        NotRegularFile,      // a pipe, a device or a folder: nothing a reader may open
        TooLong,             // detail: the longest sound a file may hold ("4:39:37")
        UnsupportedSampleRate,  // detail: the rate the file claims, in Hz
        TimedOut,            // the operation ran past its deadline and was stopped; detail: the
                             // folder that does not answer, when it was left stuck there
        OutOfMemory,         // an allocation failed, or the file asks for more than a read may take
        FolderNotAnswering,  // its file system holds reads that never returned; not tried again.
                             // detail: the folder (the mount point, or the file's folder)
        TooManyStuck,        // the reader holds as many stuck reads as it may; not tried. detail:
                             // the folder
    };
    Kind kind = Kind::ReadFailed;
    QString detail;
    int systemError = 0;  // ReadFailed: the errno of a failed call, told in the reader's language
    VideoAudioError video;
    FFmpegError ffmpeg;

    static FileAudioError fromVideo(VideoAudioError error);
    static FileAudioError fromFFmpeg(FFmpegError error);

    bool isCancelled() const { return kind == Kind::Cancelled; }
    // A failure that another decoder would meet too (or that must not be retried at all): the
    // reader never falls back to the converter after it.
    bool isFinal() const;
    // The localised text shown for a failed file.
    QString errorDescription() const;
    // The text for the log (L10n::logText): a folder it names cut to its last component.
    QString logDescription() const;
};
