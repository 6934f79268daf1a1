#include "summarization/LLMModelManagerError.h"

#include "base/L10n.h"

const char* localisationKey(LLMModelManagerError::Kind kind)
{
    switch (kind) {
    case LLMModelManagerError::Kind::ChecksumMismatch: return QT_TRID_NOOP("modelError.checksumMismatch %@");
    case LLMModelManagerError::Kind::DownloadFailed: return QT_TRID_NOOP("modelError.downloadFailed %@");
    case LLMModelManagerError::Kind::DownloadInterrupted: return QT_TRID_NOOP("modelError.downloadInterrupted %@");
    case LLMModelManagerError::Kind::DeleteFailed: return QT_TRID_NOOP("modelError.deleteFailed %@");
    case LLMModelManagerError::Kind::Cancelled: return QT_TRID_NOOP("summarization.error.cancelled");
    }
    return "";
}

QString LLMModelManagerError::errorDescription() const
{
    if (kind == Kind::Cancelled) return L10n::text(localisationKey(kind));
    return L10n::format(localisationKey(kind), shortfall ? QStringLiteral("%1: %2").arg(detail, shortfall->text()) : detail);
}
