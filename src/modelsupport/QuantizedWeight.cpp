/*
 * Turns the stored parts of a quantized matrix into the data of one Parameter. The loader finds
 * the packed words, decides between a plain float matrix and the affine triple, checks dtypes and
 * shapes, and hands the parts to the repacking, which also picks the tensor type. It divides by
 * the group size and by values per word, so requireQuantizedLayout must have accepted the same
 * numbers first.
 */
#include "modelsupport/QuantizedWeight.h"

#include "modelsupport/Module.h"
#include "modelsupport/WeightRepack.h"

#include <cstdio>
#include <cstdlib>

namespace {

WeightLoadingError incompatible(const std::string& key, const std::string& what)
{
    return {WeightLoadingError::Kind::IncompatibleWeights, key + ": " + what};
}

bool isFloat(SafetensorsDType dtype)
{
    return dtype == SafetensorsDType::F32 || dtype == SafetensorsDType::F16 || dtype == SafetensorsDType::BF16;
}

}  // namespace

void requireQuantizedLayout(std::int64_t cols, int groupSize, int bits)
{
    // 32 / bits is the count of whole values in a 32-bit word: 8 for 4 bits, 5 for 6 bits. The
    // range tests stand first because bits of 0 or above 32, or a group size of 0, would lead to a
    // division by zero further right.
    if (bits < 1 || bits > 32 || groupSize <= 0 || cols % groupSize != 0 || cols % (32 / bits) != 0) {
        std::fprintf(stderr, "quantized layer with %lld columns, group size %d and %d bits is impossible\n",
                     static_cast<long long>(cols), groupSize, bits);
        std::abort();
    }
}

Result<void, WeightLoadingError> loadQuantizedWeight(Parameter& weight, const WeightMap& weights, const std::string& prefix,
                                                     int groupSize, int bits)
{
    const std::int64_t rows = weight.shape().at(0);
    const std::int64_t cols = weight.shape().at(1);
    const std::string weightKey = Module::joinKey(prefix, "weight");
    const std::string scalesKey = Module::joinKey(prefix, "scales");
    const std::string biasesKey = Module::joinKey(prefix, "biases");

    const auto packed = weights.find(weightKey);
    if (packed == weights.end())
        return unexpected(WeightLoadingError{WeightLoadingError::Kind::MissingRequiredWeight, weightKey});
    // A float weight with scales beside it goes on to the triple path, where the U32 test refuses
    // it. The key is known to exist here, so only a load error needs handling.
    if (isFloat(packed->second.dtype) && !weights.contains(scalesKey)) {
        auto loaded = weight.loadFrom(weights, weightKey);
        if (!loaded) return unexpected(std::move(loaded).error());
        return {};
    }

    const auto scales = weights.find(scalesKey);
    const auto biases = weights.find(biasesKey);
    if (scales == weights.end()) return unexpected(WeightLoadingError{WeightLoadingError::Kind::MissingRequiredWeight, scalesKey});
    if (biases == weights.end()) return unexpected(WeightLoadingError{WeightLoadingError::Kind::MissingRequiredWeight, biasesKey});

    // With 1024 columns, 4 bits and groups of 64, a row has 1024 / 8 = 128 words and 1024 / 64 =
    // 16 scales and biases.
    const std::vector<std::int64_t> packedShape{rows, cols / (32 / bits)};
    const std::vector<std::int64_t> groupShape{rows, cols / groupSize};
    if (packed->second.dtype != SafetensorsDType::U32 || packed->second.shape != packedShape)
        return unexpected(incompatible(weightKey, "expected U32 words of shape (" + std::to_string(packedShape[0]) + ", "
                                                      + std::to_string(packedShape[1]) + ")"));
    for (const auto& it : {scales, biases})
        if (!isFloat(it->second.dtype) || it->second.shape != groupShape)
            return unexpected(incompatible(it->first, "expected floats of shape (" + std::to_string(groupShape[0]) + ", "
                                                          + std::to_string(groupShape[1]) + ")"));

    const std::vector<float> scaleValues = float32Values(scales->second);
    const std::vector<float> biasValues = float32Values(biases->second);
    RepackedWeight repacked = repackAffineQuantized({rows, cols, groupSize, bits, packed->second.data, scaleValues, biasValues});
    weight.setData(weightKey, repacked.type, std::move(repacked.data));
    return {};
}
