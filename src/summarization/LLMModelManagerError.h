#pragma once

#include "platform/net/FileDownloader.h"

#include <QString>

#include <optional>

// Why a summarisation model could not be downloaded or deleted.
struct LLMModelManagerError {
    enum class Kind {
        ChecksumMismatch,  // detail: the model's name
        DownloadFailed,    // detail: the file's name; download: why
        FolderUnusable,    // detail: the models folder, which could not be made
        DeleteFailed,      // detail: the file's name; systemError: why
        Cancelled,
    };
    Kind kind = Kind::DownloadFailed;
    QString detail;
    // DownloadFailed: the transfer's failure, the folder it wrote to, and the file's catalogue size.
    std::optional<DownloadError> download = std::nullopt;
    QString folder = {};
    qint64 expectedSize = 0;
    int systemError = 0;  // DeleteFailed: the errno of the failed removal

    bool isCancelled() const { return kind == Kind::Cancelled; }
    // The catalogue text with the values put in; in English inside an L10n::EnglishScope.
    QString errorDescription() const;
};

const char* localisationKey(LLMModelManagerError::Kind kind);
