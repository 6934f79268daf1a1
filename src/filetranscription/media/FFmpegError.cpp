/*
 * Turns a converter failure into the localised text shown to the user, putting the message into
 * the text for the kinds that carry one.
 */
#include "filetranscription/media/FFmpegError.h"

#include "base/L10n.h"

QString FFmpegError::errorDescription() const
{
    switch (kind) {
    case Kind::Failed: return L10n::format(QT_TRID_NOOP("ffmpeg.error.failed %@"), L10n::localisedSystemTexts(message));
    case Kind::NotInstalled: return L10n::text(QT_TRID_NOOP("ffmpeg.error.notInstalled"));
    case Kind::LaunchFailed: return L10n::format(QT_TRID_NOOP("ffmpeg.error.launchFailed %@"), L10n::localisedSystemTexts(message));
    case Kind::Cancelled: return L10n::text(QT_TRID_NOOP("ffmpeg.error.cancelled"));
    // The message is already a count of whole minutes, rounded up and at least 1, so a two-minute
    // deadline reads 2.
    case Kind::TimedOut: return L10n::format(QT_TRID_NOOP("ffmpeg.error.timedOut %@"), message);
    case Kind::TooLong: return L10n::format(QT_TRID_NOOP("fileAudio.error.tooLong %@"), message);
    case Kind::NoAudioStream: return L10n::text(QT_TRID_NOOP("videoAudio.error.noAudioTrack"));
    case Kind::Signalled: return L10n::format(QT_TRID_NOOP("ffmpeg.error.signalled %@"), message);
    }
    return {};
}
