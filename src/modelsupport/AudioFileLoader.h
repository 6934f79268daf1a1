#pragma once

#include "modelsupport/AudioLoadError.h"
#include "platform/core/Result.h"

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

// Any format libsndfile reads (wav, flac, ogg/opus, mp3…), resampled to `targetRate`.
Result<std::vector<float>, AudioLoadError> load(const std::filesystem::path& path, int targetRate);

// A 16-bit PCM WAV file read by our own RIFF walker, at the file's rate. Chunks are walked from
// the first one: the fmt chunk may be longer than 16 bytes, chunks may come in any order, and an
// odd-sized chunk is followed by its pad byte.
Result<WAVAudio, AudioLoadError> loadWAV(const std::filesystem::path& path);

// Linear interpolation from `sourceRate` to `targetRate`, no filtering. Rates must be positive;
// otherwise the result is empty.
std::vector<float> resample(std::span<const float> samples, int sourceRate, int targetRate);

}  // namespace AudioFileLoader
