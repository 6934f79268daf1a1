/*
 * Turns a media failure's kind into a localized message, putting its detail into the texts that
 * have a %@ placeholder.
 */
#include "filetranscription/media/VideoAudioError.h"

#include "base/L10n.h"

QString VideoAudioError::errorDescription() const
{
    // With no default label, compilers can warn when a new kind lacks a case.
    switch (kind) {
    case Kind::UnsupportedCodec: return L10n::format(QT_TRID_NOOP("videoAudio.error.unsupportedCodec %@"), detail);
    case Kind::ExtractionFailed: return L10n::format(QT_TRID_NOOP("videoAudio.error.extractionFailed %@"), detail);
    case Kind::NoAudioTrack: return L10n::text(QT_TRID_NOOP("videoAudio.error.noAudioTrack"));
    case Kind::Cancelled: return L10n::text(QT_TRID_NOOP("videoAudio.error.cancelled"));
    case Kind::TooLong: return L10n::format(QT_TRID_NOOP("fileAudio.error.tooLong %@"), detail);
    case Kind::UnsupportedSampleRate: return L10n::format(QT_TRID_NOOP("fileAudio.error.sampleRate %@"), detail);
    case Kind::OutOfMemory: return L10n::text(QT_TRID_NOOP("fileAudio.error.outOfMemory"));
    }
    // Reached only if kind holds a value outside its enumerators; the text is then empty.
    return {};
}
