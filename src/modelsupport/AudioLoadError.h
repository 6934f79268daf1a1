#pragma once

#include <string>

// Why an audio file could not be read. The description is a fixed English text followed by the
// payload.
struct AudioLoadError {
    enum class Kind {
        unsupportedFormat,     // payload: what is unsupported ("Not PCM format", "Not 16-bit", …)
        bufferCreationFailed,  // the decoded audio would not fit in memory
        noFloatData,
        invalidWAVFile,
        unreadableFile,        // payload: file name and the system's reason
    };
    Kind kind = Kind::invalidWAVFile;
    std::string payload;

    std::string description() const;
};
