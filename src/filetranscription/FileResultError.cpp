/*
 * Maps each kind of failure to its catalogue key and puts the detail into that key's text.
 */
#include "filetranscription/FileResultError.h"

#include "base/L10n.h"

const char* localisationKey(FileResultError::Kind kind)
{
    switch (kind) {
    case FileResultError::Kind::WriteFailed: return QT_TRID_NOOP("fileTranscription.error.writeFailed %@");
    case FileResultError::Kind::FolderMissing: return QT_TRID_NOOP("fileTranscription.error.folderMissing %@");
    }
    // With no default case, compilers can warn when a new kind has no key.
    return "";
}

QString FileResultError::errorDescription() const
{
    return L10n::format(localisationKey(kind), detail);
}
