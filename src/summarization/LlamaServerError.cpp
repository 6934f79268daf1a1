#include "summarization/LlamaServerError.h"

#include "base/L10n.h"

const char* localisationKey(LlamaServerError::Kind kind)
{
    switch (kind) {
    case LlamaServerError::Kind::LaunchFailed: return QT_TRID_NOOP("summarization.error.serverStartFailed");
    case LlamaServerError::Kind::BinaryNotFound: return QT_TRID_NOOP("summarization.error.binaryNotFound");
    case LlamaServerError::Kind::StartupTimeout: return QT_TRID_NOOP("summarization.error.serverStartFailed");
    case LlamaServerError::Kind::Cancelled: return QT_TRID_NOOP("summarization.error.cancelled");
    }
    return "";
}

QString LlamaServerError::errorDescription() const
{
    const QString text = L10n::text(localisationKey(kind));
    if (kind == Kind::LaunchFailed) return text + QStringLiteral(": ") + message;
    return text;
}
