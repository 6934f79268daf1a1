#pragma once

#include "Qwen3TTS/Qwen3TTSConfig.h"

#include <cstdint>
#include <filesystem>

// A whole speech model of small widths and the real vocabularies: the prompt's fixed text ids and
// the codec control ids must be rows of the embeddings, and every drawn code a row of a codebook.
namespace TinySpeechModel {

Qwen3TTSConfig config();

// The model's folder and the speech tokenizer's folder, each as complete as a download leaves it.
void write(const std::filesystem::path& modelFolder, const std::filesystem::path& tokenizerFolder, std::uint32_t seed = 23);

}  // namespace TinySpeechModel
