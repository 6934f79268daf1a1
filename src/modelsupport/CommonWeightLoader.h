#pragma once

#include "modelsupport/Conv1d.h"
#include "modelsupport/ConvTransposed1d.h"
#include "modelsupport/QuantizedLinear.h"
#include "modelsupport/QuantizedMLP.h"
#include "modelsupport/SafetensorsFile.h"

#include <filesystem>
#include <optional>
#include <string>

// The model's generic weight loader: reads a folder's checkpoints into one weight map and fills
// one layer at a time from it. It knows nothing of the architecture; the key mapping decides
// which key goes where. Every operation runs synchronously on the caller's thread.
//
// Each apply operation reads the layer's parameters from "<prefix>.<name>", checks dtype and
// shape, and fails on a required key that is absent, naming it: a model must never run on
// construction-time values because a checkpoint lacked a tensor.
namespace CommonWeightLoader {

// Every direct entry of `folder` whose extension is exactly ".safetensors" (hidden ones
// included), merged into one map; on a name held by two files the later file, in name order,
// wins. With a prefix only the names starting with it are kept, without it when `stripPrefix`.
Result<WeightMap, WeightLoadingError> loadAllSafetensors(const std::filesystem::path& folder,
                                                         const std::optional<std::string>& prefix = std::nullopt,
                                                         bool stripPrefix = true);

// "weight", "scales", "biases" and "bias".
Result<void, WeightLoadingError> applyQuantizedLinear(QuantizedLinear& layer, const std::string& prefix, const WeightMap& weights);
// "weight" and "bias": a Linear or a LayerNorm.
Result<void, WeightLoadingError> applyLinear(Module& layer, const std::string& prefix, const WeightMap& weights);
// "weight": an Embedding or an RMSNorm.
Result<void, WeightLoadingError> applyWeight(Module& layer, const std::string& prefix, const WeightMap& weights);
// With `channelsFirst` the stored weight is (out, in, kernel), ggml's own layout; without it the
// stored weight is channels-last (out, kernel, in) and is reordered.
Result<void, WeightLoadingError> applyConv1d(Conv1d& layer, const std::string& prefix, const WeightMap& weights, bool channelsFirst);
// With `channelsFirst` the stored weight is (in, out, kernel), ggml's own layout; without it the
// stored weight is channels-last (out, kernel, in) and is reordered.
Result<void, WeightLoadingError> applyConvTransposed1d(ConvTransposed1d& layer, const std::string& prefix, const WeightMap& weights,
                                                       bool channelsFirst);
// ".gate_proj", ".up_proj" and ".down_proj", in that order.
Result<void, WeightLoadingError> applyQuantizedMLP(QuantizedMLP& mlp, const std::string& prefix, const WeightMap& weights);

}  // namespace CommonWeightLoader
