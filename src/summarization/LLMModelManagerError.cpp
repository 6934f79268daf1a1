/*
 * Turns a failed model download or deletion into text for the user: localisationKey() picks the
 * catalogue entry for the kind, and errorDescription() fills it with the name or folder concerned
 * and, for transfers and removals, the cause.
 */
#include "summarization/LLMModelManagerError.h"

#include "base/L10n.h"
#include "platform/net/DownloadErrorText.h"

#include <QDir>

const char* localisationKey(LLMModelManagerError::Kind kind)
{
    switch (kind) {
    case LLMModelManagerError::Kind::ChecksumMismatch: return QT_TRID_NOOP("modelError.checksumMismatch %@");
    case LLMModelManagerError::Kind::DownloadFailed: return QT_TRID_NOOP("modelError.downloadFailed %@");
    case LLMModelManagerError::Kind::FolderUnusable: return QT_TRID_NOOP("modelError.folderUnusable %@");
    case LLMModelManagerError::Kind::DeleteFailed: return QT_TRID_NOOP("modelError.deleteFailed %@");
    case LLMModelManagerError::Kind::Cancelled: return QT_TRID_NOOP("summarization.error.cancelled");
    }
    return "";
}

QString LLMModelManagerError::errorDescription() const
{
    switch (kind) {
    case Kind::Cancelled: return L10n::text(localisationKey(kind));
    case Kind::DownloadFailed: {
        // Without a recorded transfer failure the cause stays empty and the text ends after the
        // file name and colon.
        const QString why = download ? downloadErrorText(*download, folder, expectedSize) : QString();
        return L10n::format(localisationKey(kind), QStringLiteral("%1: %2").arg(detail, why));
    }
    case Kind::DeleteFailed:
        return L10n::format(localisationKey(kind), QStringLiteral("%1: %2").arg(detail, L10n::systemErrorText(systemError)));
    case Kind::FolderUnusable: return L10n::format(localisationKey(kind), QDir::toNativeSeparators(detail));
    // Leaves the switch for the shared return, since the detail alone fills this text.
    case Kind::ChecksumMismatch: break;
    }
    return L10n::format(localisationKey(kind), detail);
}
