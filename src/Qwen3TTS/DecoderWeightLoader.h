#pragma once

#include "Qwen3TTS/SpeechTokenizerDecoder.h"

#include <filesystem>

namespace TTSWeightLoader {

// Fills the decoder from every safetensors file of the speech tokenizer's folder (names below
// "decoder.", each required) and moves the weights into backend memory. Prints the count found and
// a line when applied.
Result<void, WeightLoadingError> loadSpeechTokenizerDecoder(SpeechTokenizerDecoder& decoder, const std::filesystem::path& folder);

}  // namespace TTSWeightLoader
