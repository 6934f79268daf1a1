#include "filetranscription/media/FileAudioError.h"

#include "base/L10n.h"

FileAudioError FileAudioError::fromVideo(VideoAudioError error)
{
    FileAudioError result;
    result.kind = error.kind == VideoAudioError::Kind::Cancelled ? Kind::Cancelled : Kind::Video;
    result.video = std::move(error);
    return result;
}

FileAudioError FileAudioError::fromFFmpeg(FFmpegError error)
{
    FileAudioError result;
    result.kind = error.kind == FFmpegError::Kind::Cancelled ? Kind::Cancelled : Kind::FFmpeg;
    result.ffmpeg = std::move(error);
    return result;
}

QString FileAudioError::errorDescription() const
{
    switch (kind) {
    case Kind::ReadFailed: return L10n::format(QT_TRID_NOOP("fileAudio.error.readFailed %@"), detail);
    case Kind::RequiresFFmpeg: return L10n::format(QT_TRID_NOOP("fileAudio.error.requiresFFmpeg %@"), detail);
    case Kind::FileNotFound: return L10n::text(QT_TRID_NOOP("fileAudio.error.notFound"));
    case Kind::UnsupportedFormat: return L10n::text(QT_TRID_NOOP("fileAudio.error.unsupportedFormat"));
    case Kind::ConversionFailed: return L10n::text(QT_TRID_NOOP("fileAudio.error.conversionFailed"));
    case Kind::NotTransportStream: return L10n::text(QT_TRID_NOOP("fileAudio.error.notTransportStream"));
    case Kind::Video: return video.errorDescription();
    case Kind::FFmpeg: return ffmpeg.errorDescription();
    case Kind::Cancelled: return L10n::text(QT_TRID_NOOP("fileAudio.error.cancelled"));
    }
    return {};
}
