#pragma once

#include "base/Result.h"

#include <filesystem>
#include <span>
#include <string>

// Why a WAV file could not be written: the file system's reason, or sizes a WAV header can't hold.
struct WAVWriteError {
    std::string description;
};

// Writes mono 16-bit PCM WAV files: the canonical 44-byte header, then one sample per frame.
namespace WAVWriter {

// The largest sample count and rate whose sizes fit the header's 32-bit fields.
inline constexpr std::size_t kMaxSamples = 2'147'483'629;
inline constexpr int kMaxSampleRate = 2'147'483'647;

// The file's bytes. Samples at or above 1 and NaN become 32767, values below -1 become -32767;
// the rest are scaled by 32767 and truncated toward zero. The caller stays within the limits.
std::string encode(std::span<const float> samples, int sampleRate);
// The samples alone, as encode() gives them after its header: for a file written piece by piece.
void appendSamples(std::string& out, std::span<const float> samples);

// Writes `encode(samples, sampleRate)` to `destination`, replacing an existing file. The bytes go
// to a temporary file beside it that is renamed into place, so a failed write never leaves a
// truncated WAV under the destination's name. Sizes beyond the header's limits are refused.
Result<void, WAVWriteError> write(std::span<const float> samples, int sampleRate, const std::filesystem::path& destination);

}  // namespace WAVWriter
