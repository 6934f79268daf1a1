#pragma once

#include "modelsupport/Module.h"

// An embedding table kept in MLX's affine quantized form ("weight", "scales", "biases"): a row
// lookup that dequantises only the rows it takes, and the same table used as an output head.
class PreQuantizedEmbedding final : public Module {
public:
    // Stops the program when bits is outside 1…32, groupSize is 0, or dimensions is not a
    // whole number of groups and words: the caller's layout is impossible.
    PreQuantizedEmbedding(std::int64_t embeddingCount, std::int64_t dimensions, int groupSize, int bits);

    // ids: I32 of any shape up to three axes [a, b, c] → [dimensions, a, b, c]
    ggml_tensor* lookup(ggml_context* ctx0, ggml_tensor* ids) const;
    // x: [dimensions, …] → [embeddingCount, …], one score per table row
    ggml_tensor* asLinear(ggml_context* ctx0, ggml_tensor* x) const;

    std::int64_t embeddingCount() const { return m_embeddingCount; }
    std::int64_t dimensions() const { return m_dimensions; }
    const Parameter& weight() const { return m_weight; }

protected:
    Result<void, WeightLoadingError> loadParameters(const WeightMap& weights, const std::string& prefix) override;

private:
    int m_groupSize;
    int m_bits;
    std::int64_t m_embeddingCount;
    std::int64_t m_dimensions;
    Parameter m_weight;  // (embeddingCount, dimensions) after dequantisation
};
