#include "dictation/ModelManagerError.h"

#include "base/L10n.h"

const char* localisationKey(ModelManagerError::Kind kind)
{
    switch (kind) {
    case ModelManagerError::Kind::ChecksumMismatch: return QT_TRID_NOOP("modelError.checksumMismatch %@");
    case ModelManagerError::Kind::DownloadFailed: return QT_TRID_NOOP("modelError.downloadFailed %@");
    case ModelManagerError::Kind::DownloadInterrupted: return QT_TRID_NOOP("modelError.downloadInterrupted %@");
    case ModelManagerError::Kind::NoModelAvailable: return QT_TRID_NOOP("modelError.noModelAvailable");
    case ModelManagerError::Kind::FileNotExpected: return QT_TRID_NOOP("modelError.fileNotExpected %@ %@");
    }
    return "";
}

QString ModelManagerError::errorDescription() const
{
    if (kind == Kind::NoModelAvailable) return L10n::text(localisationKey(kind));
    if (kind == Kind::FileNotExpected) return L10n::format(localisationKey(kind), detail, cause);
    return L10n::format(localisationKey(kind), shortfall ? shortfall->text() : detail);
}
