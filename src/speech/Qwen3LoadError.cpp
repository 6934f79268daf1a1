/*
 * Turns a failed model load into a message in the user's language, picked by the failure's kind
 * and filled from the fields that go with that kind.
 */
#include "speech/Qwen3LoadError.h"

#include "base/L10n.h"
#include "platform/net/DownloadErrorText.h"

#include <QDir>
#include <QString>

QString Qwen3LoadError::errorDescription() const
{
    const QString where = QDir::toNativeSeparators(QString::fromStdString(folder));
    switch (kind) {
    case Kind::Unavailable: return L10n::text(QT_TRID_NOOP("qwen3tts.error.modelUnavailable"));
    case Kind::Download: return L10n::format(QT_TRID_NOOP("qwen3tts.error.downloadFailed %@"), downloadErrorText(transfer, where, 0));
    case Kind::UnsafeFileName:
        return L10n::format(QT_TRID_NOOP("qwen3tts.error.downloadFailed %@"),
                            L10n::format(QT_TRID_NOOP("qwen3tts.error.unsafeFileName %@"), QString::fromStdString(name)));
    case Kind::CacheFolder:
        return L10n::format(QT_TRID_NOOP("qwen3tts.error.cacheFolder %@ %@"), where, L10n::systemErrorText(systemError));
    // Leaves the switch instead of returning, so the last return also serves a value that matches
    // no case.
    case Kind::Unusable: break;
    }
    return L10n::format(QT_TRID_NOOP("qwen3tts.error.unusable %@"), where);
}
