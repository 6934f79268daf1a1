#pragma once

#include "modelsupport/Module.h"

// A linear layer over an MLX affine quantized matrix (stored as "weight", "scales", "biases",
// optionally "bias"). In ggml the matrix is Q4_1 when it repacks exactly, else F32.
class QuantizedLinear final : public Module {
public:
    QuantizedLinear(std::int64_t inputDims, std::int64_t outputDims, bool hasBias, int groupSize, int bits);

    // x: [inputDims, …] → [outputDims, …]
    ggml_tensor* forward(ggml_context* ctx0, ggml_tensor* x) const;

    const Parameter& weight() const { return m_weight; }
    const Parameter& bias() const { return m_bias; }
    int groupSize() const { return m_groupSize; }
    int bits() const { return m_bits; }

protected:
    Result<void, WeightLoadingError> loadParameters(const WeightMap& weights, const std::string& prefix) override;

private:
    int m_groupSize;
    int m_bits;
    Parameter m_weight;  // (outputDims, inputDims) after dequantisation
    Parameter m_bias;
};
