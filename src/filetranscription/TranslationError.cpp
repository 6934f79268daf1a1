/*
 * Turns a translation failure into the text shown for it. A folder failure takes its wording from
 * FolderNoAnswer; the other kinds look up their catalogue key through localisationKey, and detail
 * is filled in where the key has a place for it.
 */
#include "filetranscription/TranslationError.h"

#include "base/FolderLookups.h"
#include "base/L10n.h"

// The Download button that goes with the missing-model message.
static const char* const kDownloadModelKey [[maybe_unused]] = QT_TRID_NOOP("fileTranscription.translation.downloadModel");

const char* localisationKey(TranslationError::Kind kind)
{
    switch (kind) {
    // A key ending in %@ takes detail as its argument, so its kind belongs in the L10n::format
    // group of errorDescription; a key without it belongs in the L10n::text group.
    case TranslationError::Kind::ModelNotDownloaded: return QT_TRID_NOOP("fileTranscription.translation.error.noModel %@");
    case TranslationError::Kind::ServerFailed: return QT_TRID_NOOP("fileTranscription.translation.error.server %@");
    case TranslationError::Kind::GenerationFailed: return QT_TRID_NOOP("fileTranscription.translation.error.failed %@");
    case TranslationError::Kind::EmptyAnswer: return QT_TRID_NOOP("fileTranscription.translation.error.emptyAnswer");
    case TranslationError::Kind::EmptyText: return QT_TRID_NOOP("fileTranscription.translation.error.emptyText");
    case TranslationError::Kind::SameLanguage: return QT_TRID_NOOP("fileTranscription.translation.error.sameLanguage %@");
    case TranslationError::Kind::FolderNotAnswering: return "";
    case TranslationError::Kind::Cancelled: return QT_TRID_NOOP("fileTranscription.translation.error.cancelled");
    }
    return "";
}

QString TranslationError::errorDescription() const
{
    switch (kind) {
    case Kind::ModelNotDownloaded:
    case Kind::ServerFailed:
    case Kind::GenerationFailed:
    case Kind::SameLanguage: return L10n::format(localisationKey(kind), detail);
    case Kind::FolderNotAnswering: return FolderNoAnswer{detail}.errorDescription();
    case Kind::EmptyAnswer:
    case Kind::EmptyText:
    case Kind::Cancelled: return L10n::text(localisationKey(kind));
    }
    // Reached only by a value outside the enum. With no default in the switch, a compiler can warn
    // when a new kind is left out.
    return detail;
}
