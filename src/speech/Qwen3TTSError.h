#pragma once

#include <QString>

// Why the neural engine produced no speech.
enum class Qwen3TTSError {
    ModelNotLoaded,  // "qwen3tts.error.modelNotLoaded"
    EmptyText,       // "qwen3tts.error.emptyText"
    Cancelled,       // a newer generation, a stop or a cancelled export ended it
};

const char* localisationKey(Qwen3TTSError error);
QString errorDescription(Qwen3TTSError error);
