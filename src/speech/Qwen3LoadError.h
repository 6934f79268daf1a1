#pragma once

#include "platform/net/FileDownloader.h"

#include <string>

// Declared only: the adapter includes this before the neural model's headers, whose names Qt's
// keywords (slots) would clash with.
class QString;

// Why the neural speech model could not be had, told in the user's language with what to do about
// it; the loader's own English words go to the log.
struct Qwen3LoadError {
    enum class Kind {
        Unusable,        // the files in the cache (`folder`) did not load: damaged, or another version's
        Unavailable,     // this build has no neural model
        Download,        // a file's transfer failed (`transfer`); `folder` is the cache
        UnsafeFileName,  // the model hub named a file that cannot be saved safely (`name`)
        CacheFolder,     // a folder of the cache (`folder`) cannot be made or used (`systemError`)
    };
    Kind kind = Kind::Unusable;
    std::string message;  // English: the log's text
    std::string folder = {};
    DownloadError transfer = {};
    std::string name = {};
    int systemError = 0;

    QString errorDescription() const;
};
