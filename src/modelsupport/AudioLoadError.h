#pragma once

#include <string>

// Why an audio file could not be read. The description is a fixed English text followed by the
// payload.
struct AudioLoadError {
    enum class Kind {
        UnsupportedFormat,     // payload: what is unsupported ("Not PCM format", "Not 16-bit", …)
        BufferCreationFailed,  // the decoded audio would not fit in memory
        NoFloatData,
        InvalidWAVFile,
        UnreadableFile,        // payload: file name and the system's reason
    };
    Kind kind = Kind::InvalidWAVFile;
    std::string payload;

    std::string errorDescription() const;
};
