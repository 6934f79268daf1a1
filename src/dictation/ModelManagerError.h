#pragma once

#include "model/DownloadShortfall.h"

#include <QString>

#include <optional>

// Why the recognition model could not be made available.
struct ModelManagerError {
    enum class Kind {
        ChecksumMismatch,  // detail: the model's name
        DownloadFailed,    // detail: what failed (HTTP status, file system), in English
        DownloadInterrupted,  // detail: as above; a later attempt may well succeed (network, busy server)
        NoModelAvailable,
        // detail: the file's path; cause: why no verified copy could replace it (a description).
        // The file in the data folder failed its check and stays where it is.
        FileNotExpected,
    };
    Kind kind = Kind::DownloadFailed;
    QString detail;
    QString cause = {};
    // A download that broke off (DownloadInterrupted): told in place of `detail`.
    std::optional<DownloadShortfall> shortfall = std::nullopt;

    // The catalogue text with `detail` put in for the kinds that carry it.
    QString errorDescription() const;
};

// The catalogue key; the kinds that carry a detail end in "%@" (one per value).
const char* localisationKey(ModelManagerError::Kind kind);
