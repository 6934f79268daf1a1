/*
 * Turns a failed server start into localised text: its kind selects a key, and some kinds add the
 * failure's message to the text found.
 */
#include "summarization/LlamaServerError.h"

#include "base/L10n.h"

const char* localisationKey(LlamaServerError::Kind kind)
{
    switch (kind) {
    case LlamaServerError::Kind::LaunchFailed: return QT_TRID_NOOP("summarization.error.serverStartFailed");
    case LlamaServerError::Kind::BinaryNotFound: return QT_TRID_NOOP("summarization.error.binaryNotFound");
    // Shares its text with LaunchFailed, which alone appends a reason.
    case LlamaServerError::Kind::StartupTimeout: return QT_TRID_NOOP("summarization.error.serverStartFailed");
    case LlamaServerError::Kind::Cancelled: return QT_TRID_NOOP("summarization.error.cancelled");
    case LlamaServerError::Kind::SocketFolderUnsafe: return QT_TRID_NOOP("summarization.error.socketFolderUnsafe %@");
    case LlamaServerError::Kind::SocketPathTooLong: return QT_TRID_NOOP("summarization.error.socketPathTooLong %@");
    }
    // Reached only by a value outside the enumerators.
    return "";
}

QString LlamaServerError::errorDescription() const
{
    const QString text = L10n::text(localisationKey(kind));
    switch (kind) {
    case Kind::LaunchFailed: return text + QStringLiteral(": ") + message;
    // The keys of these two kinds hold a %@ placeholder for the message, here a path.
    case Kind::SocketFolderUnsafe:
    case Kind::SocketPathTooLong: return L10n::format(localisationKey(kind), message);
    // A message set on these kinds is left out of the description.
    case Kind::BinaryNotFound:
    case Kind::StartupTimeout:
    case Kind::Cancelled: break;
    }
    return text;
}
