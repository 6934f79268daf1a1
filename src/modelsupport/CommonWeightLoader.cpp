/*
 * Gathers a folder's safetensors files into one map from name to array and fills layers from it.
 * loadAllSafetensors() builds the map; the apply functions take it as const, so one map can serve
 * many layers. The linear, weight and MLP functions hand over to the layer's own load(), while the
 * two convolutions share applyConvolution(), because the axis order of their stored weight depends
 * on the checkpoint.
 */
#include "modelsupport/CommonWeightLoader.h"

#include "base/EnglishMessages.h"

#include <algorithm>
#include <array>
#include <span>
#include <system_error>

namespace {

// Loads the weight, then the bias; only the weight is reordered, as the bias has a single axis. An
// absent key is an error only for a required parameter, so a layer built without a bias passes.
// When the bias fails, the weight's load has already taken place.
Result<void, WeightLoadingError> applyConvolution(Parameter& weight, Parameter& bias, const std::string& prefix, const WeightMap& weights,
                                                  std::span<const int> axes)
{
    for (auto [parameter, name, reorder] : {std::tuple{&weight, "weight", axes}, std::tuple{&bias, "bias", std::span<const int>{}}}) {
        const std::string key = Module::joinKey(prefix, name);
        auto found = parameter->loadFrom(weights, key, reorder);
        if (!found) return unexpected(std::move(found).error());
        if (!*found && parameter->isRequired())
            return unexpected(WeightLoadingError{WeightLoadingError::Kind::MissingRequiredWeight, key});
    }
    return {};
}

}  // namespace

namespace CommonWeightLoader {

Result<WeightMap, WeightLoadingError> loadAllSafetensors(const std::filesystem::path& folder, const std::optional<std::string>& prefix,
                                                         bool stripPrefix)
{
    std::error_code error;
    std::vector<std::filesystem::path> files;
    // The error_code forms report a failure in `error` instead of throwing, so it must be checked
    // after the loop before the list is trusted to be complete.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".safetensors") files.push_back(it->path());
    if (error)
        return unexpected(WeightLoadingError{WeightLoadingError::Kind::UnreadableFile, folder.string() + ": " + englishErrorText(error.value())});
    if (files.empty()) return unexpected(WeightLoadingError{WeightLoadingError::Kind::NoWeightsFound, folder.string()});
    // Directory order is unspecified; sorting makes the merge below repeatable.
    std::sort(files.begin(), files.end());

    WeightMap merged;
    for (const auto& file : files) {
        auto tensors = SafetensorsFile::read(file);
        if (!tensors) return unexpected(std::move(tensors).error());
        // The later file replaces the earlier one: a name held by a.safetensors and b.safetensors
        // ends up with b's array.
        for (auto& [name, array] : *tensors) merged.insert_or_assign(name, std::move(array));
    }
    if (!prefix) return merged;

    WeightMap selected;
    for (auto& [name, array] : merged) {
        if (!name.starts_with(*prefix)) continue;
        // Stripping "model." turns "model.weight" into "weight". Names that differ still differ
        // after losing the same prefix, so no entry is lost here.
        selected.emplace(stripPrefix ? name.substr(prefix->size()) : name, std::move(array));
    }
    return selected;
}

Result<void, WeightLoadingError> applyQuantizedLinear(QuantizedLinear& layer, const std::string& prefix, const WeightMap& weights)
{
    return layer.load(weights, prefix);
}

Result<void, WeightLoadingError> applyLinear(Module& layer, const std::string& prefix, const WeightMap& weights)
{
    return layer.load(weights, prefix);
}

Result<void, WeightLoadingError> applyWeight(Module& layer, const std::string& prefix, const WeightMap& weights)
{
    return layer.load(weights, prefix);
}

Result<void, WeightLoadingError> applyConv1d(Conv1d& layer, const std::string& prefix, const WeightMap& weights, bool channelsFirst)
{
    // Entry i names the stored axis that becomes axis i: a stored (64, 3, 32) is read as (64, 32,
    // 3).
    static constexpr std::array<int, 3> fromChannelsLast{0, 2, 1};  // (out, kernel, in) → (out, in, kernel)
    return applyConvolution(layer.weight, layer.bias, prefix, weights, channelsFirst ? std::span<const int>{} : fromChannelsLast);
}

Result<void, WeightLoadingError> applyConvTransposed1d(ConvTransposed1d& layer, const std::string& prefix, const WeightMap& weights,
                                                       bool channelsFirst)
{
    // A stored (512, 4, 1024) is read as (1024, 512, 4).
    static constexpr std::array<int, 3> fromChannelsLast{2, 0, 1};  // (out, kernel, in) → (in, out, kernel)
    return applyConvolution(layer.weight, layer.bias, prefix, weights, channelsFirst ? std::span<const int>{} : fromChannelsLast);
}

Result<void, WeightLoadingError> applyQuantizedMLP(QuantizedMLP& mlp, const std::string& prefix, const WeightMap& weights)
{
    return mlp.load(weights, prefix);
}

}  // namespace CommonWeightLoader
