#pragma once

#include "filetranscription/media/FFmpegError.h"
#include "filetranscription/media/VideoAudioError.h"

#include <QString>

// Why the media file reader gave no duration or no samples: its own checks and reads, or the
// error of the sound-track extractor or the ffmpeg converter it passed on.
struct FileAudioError {
    enum class Kind {
        ReadFailed,          // detail: the message
        RequiresFFmpeg,      // detail: the file's extension in upper case ("MKV")
        FileNotFound,
        UnsupportedFormat,
        ConversionFailed,
        NotTransportStream,
        Video,               // `video` holds the extractor's error
        FFmpeg,              // `ffmpeg` holds the converter's error
        Cancelled,           // the operation was cancelled; show nothing
    };
    Kind kind = Kind::ReadFailed;
    QString detail;
    VideoAudioError video;
    FFmpegError ffmpeg;

    static FileAudioError fromVideo(VideoAudioError error);
    static FileAudioError fromFFmpeg(FFmpegError error);

    bool isCancelled() const { return kind == Kind::Cancelled; }
    // The localised text shown for a failed file.
    QString errorDescription() const;
};
