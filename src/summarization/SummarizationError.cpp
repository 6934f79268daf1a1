/*
 * Turns a summarization error into text for the user. Some kinds look up a localised string by
 * key, with the detail filled in where the key has a placeholder, while others pass on text from
 * the detail or from a nested error.
 */
#include "summarization/SummarizationError.h"

#include "base/FolderLookups.h"
#include "base/L10n.h"

const char* localisationKey(SummarizationError::Kind kind)
{
    switch (kind) {
    case SummarizationError::Kind::ModelNotDownloaded: return QT_TRID_NOOP("summarization.error.modelNotDownloaded %@");
    // This kind and FolderNotAnswering have no key here, because errorDescription() builds their
    // text without one.
    case SummarizationError::Kind::GenerationFailed: return "";
    case SummarizationError::Kind::ServerUnavailable: return QT_TRID_NOOP("summarization.error.serverUnavailable");
    case SummarizationError::Kind::EmptyText: return QT_TRID_NOOP("summarization.error.emptyText");
    case SummarizationError::Kind::ServerStartFailed: return QT_TRID_NOOP("summarization.error.serverStartFailed");
    case SummarizationError::Kind::Network: return QT_TRID_NOOP("summarization.error.network %@");
    case SummarizationError::Kind::FolderNotAnswering: return "";
    case SummarizationError::Kind::Cancelled: return QT_TRID_NOOP("summarization.error.cancelled");
    }
    return "";
}

QString SummarizationError::errorDescription() const
{
    switch (kind) {
    case Kind::GenerationFailed: return detail;
    case Kind::FolderNotAnswering: return FolderNoAnswer{detail}.errorDescription();
    case Kind::ServerStartFailed:
        // The cause is optional, so a general message stands in when none was stored.
        return serverError ? serverError->errorDescription() : L10n::text(localisationKey(kind));
    case Kind::ModelNotDownloaded:
    case Kind::Network: return L10n::format(localisationKey(kind), detail);
    case Kind::ServerUnavailable:
    case Kind::EmptyText:
    case Kind::Cancelled: return L10n::text(localisationKey(kind));
    }
    // Reached only if kind holds a value outside the enumeration.
    return detail;
}
