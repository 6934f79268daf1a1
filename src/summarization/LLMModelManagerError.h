#pragma once

#include "model/DownloadShortfall.h"

#include <QString>

#include <optional>

// Why a summarisation model could not be downloaded or deleted.
struct LLMModelManagerError {
    enum class Kind {
        ChecksumMismatch,  // detail: the model's name
        DownloadFailed,    // detail: what failed (HTTP status, short body, disk), in English
        DownloadInterrupted,  // detail: as above; a later attempt may well succeed (network, busy server)
        DeleteFailed,      // detail: the file and the reason
        Cancelled,
    };
    Kind kind = Kind::DownloadFailed;
    QString detail;
    // A download that broke off (DownloadInterrupted): told after `detail`, the file's name.
    std::optional<DownloadShortfall> shortfall = std::nullopt;

    bool isCancelled() const { return kind == Kind::Cancelled; }
    QString errorDescription() const;
};

const char* localisationKey(LLMModelManagerError::Kind kind);
