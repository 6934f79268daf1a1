#pragma once

#include "Qwen3TTS/Qwen3TTSConfig.h"

#include <cstdint>
#include <filesystem>

// Writes a speech-tokenizer checkpoint of random weights for `config` ("decoder." names, F32),
// with a fixed seed. The semantic codebook is stored as k-means sums and usage counts, the
// acoustic ones as plain tables, so both stored forms are exercised. Scales keep activations of
// order one through every stage, as trained weights do.
namespace DecoderCheckpoint {

// The test configuration: real strides (1920 samples per frame), narrow channels.
SpeechTokenizerDecoderConfig tinyConfig();

void write(const std::filesystem::path& file, const SpeechTokenizerDecoderConfig& config, std::uint32_t seed = 17);

}  // namespace DecoderCheckpoint
