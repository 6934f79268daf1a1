#pragma once

#include <QString>

// Why a summarisation model could not be downloaded or deleted.
struct LLMModelManagerError {
    enum class Kind {
        ChecksumMismatch,  // detail: the model's name
        DownloadFailed,    // detail: what failed (HTTP status, short body, network, disk), in English
        DeleteFailed,      // detail: the file and the reason
        Cancelled,
    };
    Kind kind = Kind::DownloadFailed;
    QString detail;

    bool isCancelled() const { return kind == Kind::Cancelled; }
    QString errorDescription() const;
};

const char* localisationKey(LLMModelManagerError::Kind kind);
