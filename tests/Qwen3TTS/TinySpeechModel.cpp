/*
 * Combines the small talker, code predictor and decoder configurations into one, replaces their
 * vocabulary sizes, and writes both checkpoints from that same configuration, so the tensors on
 * disk fit what config() returns.
 */
#include "TinySpeechModel.h"

#include "DecoderCheckpoint.h"
#include "SpeechModelCheckpoint.h"

#include <fstream>

namespace TinySpeechModel {

Qwen3TTSConfig config()
{
    Qwen3TTSConfig config;
    config.talker = SpeechModelCheckpoint::tinyTalker();
    config.talker.textVocabSize = 151936;
    config.talker.textHiddenSize = 64;
    config.talker.codecVocabSize = 3072;
    config.codePredictor = SpeechModelCheckpoint::tinyCodePredictor();
    config.codePredictor.vocabSize = 2048;
    config.codePredictor.numCodeGroups = 16;
    config.speechTokenizerDecoder = DecoderCheckpoint::tinyConfig();
    // Equal to the predictor's vocabulary of 2048, so codes 0 to 2047 all have a codebook row.
    config.speechTokenizerDecoder.semanticCodebookSize = 2048;
    config.speechTokenizerDecoder.acousticCodebookSize = 2048;
    return config;
}

void write(const std::filesystem::path& modelFolder, const std::filesystem::path& tokenizerFolder, std::uint32_t seed)
{
    const Qwen3TTSConfig tiny = config();
    SpeechModelCheckpoint::generate(tiny.talker, tiny.codePredictor, seed, false).write(modelFolder);
    // Must come before the two writes below, as an output file stream does not create missing
    // folders.
    std::filesystem::create_directories(tokenizerFolder);
    DecoderCheckpoint::write(tokenizerFolder / "model.safetensors", tiny.speechTokenizerDecoder);
    std::ofstream(tokenizerFolder / "config.json") << "{}";
}

}  // namespace TinySpeechModel
