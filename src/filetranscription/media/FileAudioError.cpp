/*
 * Folds the failures of the extractor and the converter into one error type, then answers whether
 * another decoder is worth trying and what to tell the user or the log. The two conversions set
 * the kind, and the kind decides which of detail, systemError, video and ffmpeg the later methods
 * read. The reader asks isFinal() before it falls back to the converter, so a kind chosen here
 * also steers decoding.
 */
#include "filetranscription/media/FileAudioError.h"

#include "base/L10n.h"

FileAudioError FileAudioError::fromVideo(VideoAudioError error)
{
    FileAudioError result;
    switch (error.kind) {
    case VideoAudioError::Kind::Cancelled: result.kind = Kind::Cancelled; break;
    case VideoAudioError::Kind::TooLong: result.kind = Kind::TooLong; break;
    case VideoAudioError::Kind::UnsupportedSampleRate: result.kind = Kind::UnsupportedSampleRate; break;
    case VideoAudioError::Kind::OutOfMemory: result.kind = Kind::OutOfMemory; break;
    // The extractor's own kind survives in video, where isFinal() and errorDescription() look for
    // it.
    default: result.kind = Kind::Video; break;
    }
    // Copied before the move below, which may leave error.detail empty.
    result.detail = error.detail;
    result.video = std::move(error);
    return result;
}

FileAudioError FileAudioError::fromFFmpeg(FFmpegError error)
{
    // The converter's findings read as the libraries' would: one text per cause, whatever the road.
    switch (error.kind) {
    // Becomes kind Video holding NoAudioTrack, which isFinal() counts as final; ffmpeg keeps its
    // default value.
    case FFmpegError::Kind::NoAudioStream: return fromVideo({VideoAudioError::Kind::NoAudioTrack, {}});
    case FFmpegError::Kind::Cancelled:
    case FFmpegError::Kind::TooLong: {
        FileAudioError result;
        result.kind = error.kind == FFmpegError::Kind::Cancelled ? Kind::Cancelled : Kind::TooLong;
        result.detail = error.message;
        result.ffmpeg = std::move(error);
        return result;
    }
    default: break;
    }
    // What remains, such as a time-out or a signal, has its text built by
    // ffmpeg.errorDescription(), so detail stays empty.
    FileAudioError result;
    result.kind = Kind::FFmpeg;
    result.ffmpeg = std::move(error);
    return result;
}

bool FileAudioError::isFinal() const
{
    switch (kind) {
    case Kind::Cancelled:
    case Kind::NotMediaFile:
    case Kind::NotRegularFile:
    case Kind::TooLong:
    case Kind::UnsupportedSampleRate:
    case Kind::TimedOut:
    case Kind::OutOfMemory:
    case Kind::FolderNotAnswering:
    case Kind::TooManyStuck: return true;
    // A missing track ends the attempt, while other extractor errors still let the converter try.
    case Kind::Video: return video.kind == VideoAudioError::Kind::NoAudioTrack;
    default: return false;
    }
}

QString FileAudioError::errorDescription() const
{
    switch (kind) {
    case Kind::ReadFailed:
        // A non-zero errno wins over detail: a failed open sets only systemError, a libsndfile
        // failure only detail.
        return L10n::format(QT_TRID_NOOP("fileAudio.error.readFailed %@"), systemError ? L10n::systemErrorText(systemError) : L10n::localisedSystemTexts(detail));
    case Kind::RequiresFFmpeg: return L10n::format(QT_TRID_NOOP("fileAudio.error.requiresFFmpeg %@"), detail);
    case Kind::FileNotFound: return L10n::text(QT_TRID_NOOP("fileAudio.error.notFound"));
    case Kind::UnsupportedFormat: return L10n::text(QT_TRID_NOOP("fileAudio.error.unsupportedFormat"));
    case Kind::ConversionFailed: return L10n::text(QT_TRID_NOOP("fileAudio.error.conversionFailed"));
    case Kind::NotTransportStream: return L10n::text(QT_TRID_NOOP("fileAudio.error.notTransportStream"));
    case Kind::Video: return video.errorDescription();
    case Kind::FFmpeg: return ffmpeg.errorDescription();
    case Kind::Cancelled: return L10n::text(QT_TRID_NOOP("fileAudio.error.cancelled"));
    case Kind::NotMediaFile: return L10n::text(QT_TRID_NOOP("fileAudio.error.notMedia"));
    case Kind::NotRegularFile: return L10n::text(QT_TRID_NOOP("fileAudio.error.notRegularFile"));
    case Kind::TooLong: return L10n::format(QT_TRID_NOOP("fileAudio.error.tooLong %@"), detail);
    case Kind::UnsupportedSampleRate: return L10n::format(QT_TRID_NOOP("fileAudio.error.sampleRate %@"), detail);
    case Kind::TimedOut:
        if (!detail.isEmpty()) return L10n::format(QT_TRID_NOOP("fileAudio.error.timedOutInFolder %@"), detail);
        return L10n::text(QT_TRID_NOOP("fileAudio.error.timedOut"));
    case Kind::OutOfMemory: return L10n::text(QT_TRID_NOOP("fileAudio.error.outOfMemory"));
    case Kind::FolderNotAnswering: return L10n::format(QT_TRID_NOOP("fileAudio.error.folderNotAnswering %@"), detail);
    case Kind::TooManyStuck: return L10n::format(QT_TRID_NOOP("fileAudio.error.tooManyStuck %@"), detail);
    }
    return {};
}

QString FileAudioError::logDescription() const
{
    if (kind != Kind::TimedOut && kind != Kind::FolderNotAnswering && kind != Kind::TooManyStuck) return errorDescription();
    FileAudioError named = *this;
    // Done on a copy, so the shown text keeps the full path: /mnt/share becomes share in the log.
    // An empty detail stays empty, so a time-out without a folder keeps its plain text.
    named.detail = detail.section(QLatin1Char('/'), -1);
    return named.errorDescription();
}
