/*
 * Turns a model failure into a message: the kind picks a catalogue key, the struct's values fill
 * its %@ places, and a FileNotExpected error nests its replacement's own description, so one
 * message can tell a chain of causes.
 */
#include "dictation/ModelManagerError.h"

#include "base/L10n.h"
#include "platform/net/DownloadErrorText.h"

#include <QDir>

const char* localisationKey(ModelManagerError::Kind kind)
{
    switch (kind) {
    case ModelManagerError::Kind::ChecksumMismatch: return QT_TRID_NOOP("modelError.checksumMismatch %@");
    case ModelManagerError::Kind::DownloadFailed: return QT_TRID_NOOP("modelError.downloadFailed %@");
    case ModelManagerError::Kind::FolderUnusable: return QT_TRID_NOOP("modelError.folderUnusable %@");
    case ModelManagerError::Kind::NoModelAvailable: return QT_TRID_NOOP("modelError.noModelAvailable");
    case ModelManagerError::Kind::FileNotExpected: return QT_TRID_NOOP("modelError.fileNotExpected %@ %@");
    }
    return "";
}

QString ModelManagerError::errorDescription() const
{
    switch (kind) {
    case Kind::NoModelAvailable: return L10n::text(localisationKey(kind));
    case Kind::FileNotExpected:
        // This key has two places, so a null replacement still fills the second one, with an empty
        // string.
        return L10n::format(localisationKey(kind), detail, replacement ? replacement->errorDescription() : QString());
    case Kind::DownloadFailed:
        // Without a transfer failure the break leads to the shared return below, which fills the
        // place with detail alone.
        if (download) return L10n::format(localisationKey(kind), downloadErrorText(*download, detail, expectedSize));
        break;
    case Kind::FolderUnusable: return L10n::format(localisationKey(kind), QDir::toNativeSeparators(detail));
    case Kind::ChecksumMismatch: break;
    }
    return L10n::format(localisationKey(kind), detail);
}
