#pragma once

#include <QString>

// Why the recognition model could not be made available.
struct ModelManagerError {
    enum class Kind {
        ChecksumMismatch,  // detail: the model's name
        DownloadFailed,    // detail: what failed (HTTP status, network, file system), in English
        NoModelAvailable,
    };
    Kind kind = Kind::DownloadFailed;
    QString detail;

    // The catalogue text with `detail` put in for the kinds that carry it.
    QString errorDescription() const;
};

// The catalogue key; the kinds that carry a detail end in "%@".
const char* localisationKey(ModelManagerError::Kind kind);
