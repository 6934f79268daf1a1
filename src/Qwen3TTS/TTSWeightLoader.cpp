/*
 * Copies checkpoint tensors into the talker and code predictor networks. The folder's tensors are
 * loaded into one map, which is split by name prefix into one map per network with the prefix
 * removed. Each network's layers then look up their tensors by short name, and errors get the
 * prefix back on the way out. The networks must already have their final layer counts, because the
 * loops follow the built layers and not the names in the checkpoint.
 */
#include "Qwen3TTS/TTSWeightLoader.h"

#include "Qwen3TTS/TensorNames.h"
#include "modelsupport/CommonWeightLoader.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// The pattern must contain exactly one int conversion such as %d. snprintf cuts a name that would
// exceed 95 characters, and a cut name would not match its key.
std::string indexed(const char* pattern, std::size_t i)
{
    char name[96];
    std::snprintf(name, sizeof name, pattern, static_cast<int>(i));
    return name;
}

std::string below(const std::string& prefix, const char* name) { return prefix + "." + name; }

// The maps hold names without their network's prefix; errors name the key as the checkpoint has it.
Result<void, WeightLoadingError> withPrefix(Result<void, WeightLoadingError> result, const char* prefix)
{
    if (result) return result;
    WeightLoadingError error = std::move(result).error();
    // For these two kinds the payload begins with a tensor key, so the prefix can simply go in
    // front; the payload of other kinds is passed on unchanged.
    if (error.kind == WeightLoadingError::Kind::MissingRequiredWeight || error.kind == WeightLoadingError::Kind::IncompatibleWeights)
        error.payload = prefix + error.payload;
    return unexpected(std::move(error));
}

// The layer table shared by the talker and the code predictor.
Result<void, WeightLoadingError> applyDecoderLayer(Qwen3DecoderLayer& layer, const std::string& p, const WeightMap& weights)
{
    using namespace CommonWeightLoader;
    using namespace TensorNames;
    Qwen3Attention& attn = layer.selfAttn;
    // Each step returns on its first error, so the order of these lists decides which absent key
    // is reported when several are missing.
    for (auto [linear, name] : {std::pair{&attn.qProj, attnQ}, {&attn.kProj, attnK}, {&attn.vProj, attnV}, {&attn.oProj, attnOut}})
        if (auto r = applyQuantizedLinear(*linear, below(p, name), weights); !r) return r;
    // The explicit pair type converts each norm to Module*, so that attention and layer norms fit
    // in one list.
    for (auto [norm, name] : {std::pair<Module*, const char*>{&attn.qNorm, attnQNorm}, {&attn.kNorm, attnKNorm},
                              {&layer.inputLayerNorm, inputNorm}, {&layer.postAttentionLayerNorm, postAttentionNorm}})
        if (auto r = applyWeight(*norm, below(p, name), weights); !r) return r;
    return applyQuantizedMLP(layer.mlp, below(p, mlp), weights);
}

}  // namespace

namespace TTSWeightLoader {

// Takes the map by value so that the arrays can be moved into the split maps; a caller that no
// longer needs its map should move it in. Names with neither prefix are dropped with their data.
SpeechModelWeights splitSpeechModelWeights(WeightMap weights)
{
    const std::string predictorPrefix = TensorNames::codePredictorPrefix;
    const std::string talkerPrefix = TensorNames::talkerPrefix;
    SpeechModelWeights split;
    // With the prefix "talker.code_predictor.", a name "talker.code_predictor.x" lands in
    // codePredictor as "x", while "talker.x" lands in talker as "x".
    for (auto& [name, array] : weights) {
        // The predictor's names also start with the talker's prefix: test them first.
        if (name.starts_with(predictorPrefix)) split.codePredictor.emplace(name.substr(predictorPrefix.size()), std::move(array));
        else if (name.starts_with(talkerPrefix)) split.talker.emplace(name.substr(talkerPrefix.size()), std::move(array));
    }
    return split;
}

// Expects names with the talker prefix already removed. On an error the modules handled earlier
// can already hold checkpoint values, so a failed network should not be used.
Result<void, WeightLoadingError> applyTalker(TalkerModel& talker, const WeightMap& weights)
{
    using namespace CommonWeightLoader;
    using namespace TensorNames;
    if (auto r = applyWeight(talker.codecEmbedding, talkerCodecEmbedding, weights); !r) return r;
    if (auto r = applyWeight(talker.textEmbedding, talkerTextEmbedding, weights); !r) return r;
    if (auto r = applyQuantizedLinear(talker.textProjection.fc1, talkerTextProjectionFc1, weights); !r) return r;
    if (auto r = applyQuantizedLinear(talker.textProjection.fc2, talkerTextProjectionFc2, weights); !r) return r;
    if (auto r = applyQuantizedLinear(talker.codecHead, talkerCodecHead, weights); !r) return r;
    if (auto r = applyWeight(talker.norm, talkerNorm, weights); !r) return r;
    // Runs over the layers the configuration built: a checkpoint with fewer layers fails at the
    // first absent one, and extra layers in it are ignored.
    for (std::size_t i = 0; i < talker.layers.size(); ++i)
        if (auto r = applyDecoderLayer(*talker.layers[i], indexed(layer, i), weights); !r) return r;
    return {};
}

Result<void, WeightLoadingError> applyCodePredictor(CodePredictorModel& predictor, const WeightMap& weights)
{
    using namespace CommonWeightLoader;
    using namespace TensorNames;
    // Embeddings and output heads are lists here, matched to their numbered names by position, so
    // their order in the predictor must follow the checkpoint's numbering.
    for (std::size_t i = 0; i < predictor.codecEmbeddings.size(); ++i)
        if (auto r = applyWeight(*predictor.codecEmbeddings[i], indexed(predictorCodecEmbedding, i), weights); !r) return r;
    for (std::size_t i = 0; i < predictor.layers.size(); ++i)
        if (auto r = applyDecoderLayer(*predictor.layers[i], indexed(layer, i), weights); !r) return r;
    if (auto r = applyWeight(predictor.norm, predictorNorm, weights); !r) return r;
    for (std::size_t i = 0; i < predictor.lmHeads.size(); ++i)
        if (auto r = applyQuantizedLinear(*predictor.lmHeads[i], indexed(predictorLmHead, i), weights); !r) return r;
    return {};
}

Result<void, WeightLoadingError> loadTalkerAndCodePredictor(TalkerModel& talker, CodePredictorModel& codePredictor,
                                                            const std::filesystem::path& folder)
{
    auto weights = CommonWeightLoader::loadAllSafetensors(folder);
    // This error is returned as it is, since no prefix has been removed from any name yet.
    if (!weights) return unexpected(std::move(weights).error());
    std::cout << "Loaded " << weights->size() << " weights from safetensors\n";

    // Moves the arrays out of the loaded map, so the count above has to be printed first.
    const SpeechModelWeights split = splitSpeechModelWeights(std::move(*weights));
    std::cout << "Found " << split.talker.size() << " talker weights\n";
    if (auto r = withPrefix(applyTalker(talker, split.talker), TensorNames::talkerPrefix); !r) return r;
    std::cout << "Applied weights to Talker (" << talker.layers.size() << " layers)\n";

    std::cout << "Found " << split.codePredictor.size() << " code predictor weights\n";
    // The talker is complete by now, so an error here leaves one network filled and the other not.
    if (auto r = withPrefix(applyCodePredictor(codePredictor, split.codePredictor), TensorNames::codePredictorPrefix); !r) return r;
    std::cout << "Applied weights to Code Predictor (" << codePredictor.layers.size() << " layers)" << std::endl;
    return {};
}

}  // namespace TTSWeightLoader
