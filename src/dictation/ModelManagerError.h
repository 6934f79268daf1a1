#pragma once

#include "platform/net/FileDownloader.h"

#include <QString>

#include <memory>
#include <optional>

// Why the recognition model could not be made available.
struct ModelManagerError {
    enum class Kind {
        ChecksumMismatch,  // detail: the model's name
        DownloadFailed,    // download: why; detail: the models folder
        FolderUnusable,    // detail: the models folder, which could not be made or did not answer
        NoModelAvailable,
        // detail: the file's path; replacement: why no verified copy could replace it. The file in
        // the data folder failed its check and stays where it is.
        FileNotExpected,
    };
    Kind kind = Kind::DownloadFailed;
    QString detail;
    // DownloadFailed: the transfer's failure, and the model's size from the catalogue.
    std::optional<DownloadError> download = std::nullopt;
    qint64 expectedSize = 0;
    std::shared_ptr<const ModelManagerError> replacement = nullptr;

    // The catalogue text with the values put in; in English inside an L10n::EnglishScope.
    QString errorDescription() const;
};

// The catalogue key; the kinds that carry a detail end in "%@" (one per value).
const char* localisationKey(ModelManagerError::Kind kind);
