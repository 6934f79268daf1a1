#include "speech/Qwen3LoadError.h"

#include "base/L10n.h"
#include "platform/net/DownloadErrorText.h"

#include <QString>

QString Qwen3LoadError::errorDescription() const
{
    if (unavailable) return L10n::text(QT_TRID_NOOP("qwen3tts.error.modelUnavailable"));
    if (download)
        return L10n::format(QT_TRID_NOOP("qwen3tts.error.downloadFailed %@"),
                            downloadErrorText(*download, QString::fromStdString(folder), 0));
    return QString::fromStdString(message);
}
