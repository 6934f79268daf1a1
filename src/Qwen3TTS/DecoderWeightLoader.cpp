/*
 * Reads every safetensors file of a folder, loads the tensors into the decoder and uploads them,
 * stopping at the first step that fails and returning its error.
 */
#include "Qwen3TTS/DecoderWeightLoader.h"

#include "modelsupport/CommonWeightLoader.h"

#include <cstdio>

namespace TTSWeightLoader {

Result<void, WeightLoadingError> loadSpeechTokenizerDecoder(SpeechTokenizerDecoder& decoder, const std::filesystem::path& folder)
{
    auto weights = CommonWeightLoader::loadAllSafetensors(folder);
    if (!weights) return unexpected(std::move(weights).error());
    std::printf("Found %zu speech tokenizer weights total\n", weights->size());
    if (auto applied = decoder.load(*weights, "decoder"); !applied) return applied;
    // Has to follow load(), since it moves the weights filled there.
    if (auto uploaded = decoder.uploadWeights(); !uploaded) return uploaded;
    std::printf("Applied weights to Speech Tokenizer Decoder\n");
    std::fflush(stdout);
    return {};
}

}  // namespace TTSWeightLoader
