#pragma once

#include <QString>

// Why a recognition engine could not be made or a recognition gave no result. The descriptions
// are fixed texts, not catalogue keys.
struct WhisperError {
    enum class Kind {
        ModelLoadFailed,  // detail: the model's path
        Aborted,          // the abort flag was raised during the run
        Failed,           // whisper.cpp reported an error; detail: its code
    };
    Kind kind = Kind::Failed;
    QString detail;

    QString errorDescription() const;
};
