#pragma once

#include "modelsupport/AudioLoadError.h"
#include "base/Result.h"

#include <filesystem>
#include <span>
#include <vector>

// Reads audio files as one channel of float samples. "One channel" is the first: neither reader
// mixes channels. Stateless; every call is independent and may run on any thread.
namespace AudioFileLoader {

struct WAVAudio {
    std::vector<float> samples;
    int sampleRate = 0;
};

// No reader returns more samples than this (2^28: 1 GiB of floats, three hours at 24 kHz).
inline constexpr std::size_t kMaxSamples = std::size_t{1} << 28;

// Any format libsndfile reads (wav, flac, ogg/opus, mp3…), resampled to `targetRate`. Memory
// follows the samples the file really holds, not the length its header claims; a result longer
// than kMaxSamples, before or after resampling, fails with `bufferCreationFailed`.
Result<std::vector<float>, AudioLoadError> load(const std::filesystem::path& path, int targetRate);

// A 16-bit PCM WAV file read by our own RIFF walker, at the file's rate. Chunks are walked from
// the first one: the fmt chunk may be longer than 16 bytes, chunks may come in any order, and an
// odd-sized chunk is followed by its pad byte.
Result<WAVAudio, AudioLoadError> loadWAV(const std::filesystem::path& path);

// The number of samples resample() makes of `count` samples (more than kMaxSamples when it refuses).
std::size_t resampledLength(std::size_t count, int sourceRate, int targetRate);

// Linear interpolation from `sourceRate` to `targetRate`, no filtering. Rates must be positive,
// and the result at most kMaxSamples long; otherwise the result is empty.
std::vector<float> resample(std::span<const float> samples, int sourceRate, int targetRate);

}  // namespace AudioFileLoader
