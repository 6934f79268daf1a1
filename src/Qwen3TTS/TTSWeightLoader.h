#pragma once

#include "Qwen3TTS/CodePredictorModel.h"
#include "Qwen3TTS/TalkerModel.h"
#include "modelsupport/SafetensorsFile.h"

#include <filesystem>

// Fills freshly built networks from a checkpoint folder, mapping each tensor name onto a layer.
// Every tensor a network needs is required: a checkpoint that lacks one (a missing layer, a
// truncated file) is `missingRequiredWeight` naming the first absent key, never a network left
// with construction-time values. Names no table mentions are ignored. Progress lines go to
// standard output.
namespace TTSWeightLoader {

Result<void, WeightLoadingError> loadTalkerAndCodePredictor(TalkerModel& talker, CodePredictorModel& codePredictor,
                                                            const std::filesystem::path& folder);

// The speech model's names split by network, prefixes removed: "talker.code_predictor." names go
// to the code predictor, other "talker." names to the talker, the rest are dropped.
struct SpeechModelWeights {
    WeightMap talker;
    WeightMap codePredictor;
};
SpeechModelWeights splitSpeechModelWeights(WeightMap weights);

Result<void, WeightLoadingError> applyTalker(TalkerModel& talker, const WeightMap& weights);
Result<void, WeightLoadingError> applyCodePredictor(CodePredictorModel& codePredictor, const WeightMap& weights);

}  // namespace TTSWeightLoader
