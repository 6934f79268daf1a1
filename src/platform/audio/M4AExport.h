#pragma once

#include "base/Result.h"

#include <atomic>
#include <filesystem>
#include <string>

// Why an audio file could not be written as M4A.
struct M4AExportError {
    enum class Kind {
        Cancelled,      // the cancel flag was raised
        SourceInvalid,  // the source can't be opened or holds no decodable audio
        EncoderFailed,  // the AAC encoder or the container refused to start
        WriteFailed,    // encoding or writing failed midway, or the file could not be put in place
    };
    Kind kind = Kind::WriteFailed;
    std::string detail;  // English, for logs and the caller's message
};

namespace M4AExport {

// Encodes the first audio stream of `source` (any file FFmpeg reads: WAV, AIFF, …) as AAC in an
// M4A container at `destination`, on the calling thread. The file is made beside the destination
// as an AtomicFile::Pending file and renamed over it only once complete, so an existing
// destination survives every failure and a cancel, and a replaced one keeps its permissions; the
// temporary file never outlives the call. `cancel` is polled between packets.
Result<void, M4AExportError> convert(const std::filesystem::path& source, const std::filesystem::path& destination,
                                     const std::atomic<bool>& cancel);

}  // namespace M4AExport
