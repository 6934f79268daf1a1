#pragma once

#include "platform/net/FileDownloader.h"

#include <optional>
#include <string>

// Declared only: the adapter includes this before the neural model's headers, whose names Qt's
// keywords (slots) would clash with.
class QString;

// Why the neural speech model could not be had. A failed download is told in the user's language
// with what to do about it; any other failure (a damaged checkpoint…) with the loader's own text.
struct Qwen3LoadError {
    std::string message;  // English: the log's text, and the screen's where no download failed
    std::optional<DownloadError> download = std::nullopt;  // the transfer that failed
    std::string folder = {};  // where the model's files were going
    bool unavailable = false;  // this build has no neural model

    QString errorDescription() const;
};
