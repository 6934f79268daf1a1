/*
 * Turns an engine error into text for the user: errorDescription() gets the catalogue key from
 * localisationKey() and lets L10n look up the words for it.
 */
#include "speech/Qwen3TTSError.h"

#include "base/L10n.h"

const char* localisationKey(Qwen3TTSError error)
{
    switch (error) {
    case Qwen3TTSError::ModelNotLoaded: return QT_TRID_NOOP("qwen3tts.error.modelNotLoaded");
    case Qwen3TTSError::EmptyText: return QT_TRID_NOOP("qwen3tts.error.emptyText");
    case Qwen3TTSError::Cancelled: return QT_TRID_NOOP("qwen3tts.error.cancelled");
    }
    return "qwen3tts.error.modelNotLoaded";
}

QString errorDescription(Qwen3TTSError error)
{
    return L10n::text(localisationKey(error));
}
