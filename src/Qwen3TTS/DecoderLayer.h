#pragma once

#include "Qwen3TTS/KVCache.h"
#include "modelsupport/QuantizedLinear.h"
#include "modelsupport/QuantizedMLP.h"
#include "modelsupport/RMSNorm.h"

#include <ggml.h>

#include <cstdint>

// Hyper-parameters of one pre-norm decoder layer; the talker and the code predictor share the
// layer and differ only in these numbers.
struct DecoderLayerShape {
    std::int64_t hiddenSize = 0;
    std::int64_t numHeads = 0;
    std::int64_t numKVHeads = 0;
    std::int64_t headDim = 0;
    std::int64_t intermediateSize = 0;
    float ropeTheta = 0;
    float rmsNormEps = 0;
    int groupSize = 64;
    int bits = 4;
};

// The layer shape of a talker or code predictor configuration.
template <typename Config>
DecoderLayerShape decoderLayerShape(const Config& c)
{
    return {c.hiddenSize, c.numHeads, c.numKVHeads, c.headDim, c.intermediateSize, c.ropeTheta, c.rmsNormEps,
            static_cast<int>(c.groupSize), static_cast<int>(c.bits)};
}

// The per-forward inputs every layer reads, named and filled by the graph's owner after
// allocation. L new positions are written to cache rows `slots` and the first `kvLength` rows are
// attended to, in every sequence of the batch alike.
struct AttentionInputs {
    ggml_tensor* positions = nullptr;  // I32 [L]: rotary positions
    ggml_tensor* slots = nullptr;      // I64 [L]: cache rows written
    ggml_tensor* mask = nullptr;       // F16 [kvLength, L], additive; nullptr when L is 1
    std::int64_t kvLength = 0;
};

// Names an intermediate "<name>-<layer>" so an eval callback can find it.
ggml_tensor* nameTensor(ggml_tensor* t, const char* name, int il);

// Grouped-query self-attention: per-head RMS norm of queries and keys, rotary embedding over the
// whole head in the NEOX pairing (element i with i + headDim/2), query head h reading key/value
// head h / (numHeads / numKVHeads) without repeating keys in memory.
class Qwen3Attention final : public Module {
public:
    explicit Qwen3Attention(const DecoderLayerShape& shape);

    // x: [hiddenSize, L, rows] → [hiddenSize, L, rows]; stores the new keys and values in `cache`,
    // which holds `rows` sequences.
    ggml_tensor* build(ggml_context* ctx0, ggml_cgraph* gf, ggml_tensor* x, const AttentionInputs& in, const KVCache::Layer& cache,
                       int il) const;

    std::int64_t numHeads;
    std::int64_t numKVHeads;
    std::int64_t headDim;
    float ropeTheta;
    float scale;
    QuantizedLinear qProj;
    QuantizedLinear kProj;
    QuantizedLinear vProj;
    QuantizedLinear oProj;
    RMSNorm qNorm;
    RMSNorm kNorm;
};

// h = x + attention(inputNorm(x)); out = h + mlp(postAttentionNorm(h)).
class Qwen3DecoderLayer final : public Module {
public:
    explicit Qwen3DecoderLayer(const DecoderLayerShape& shape);

    ggml_tensor* build(ggml_context* ctx0, ggml_cgraph* gf, ggml_tensor* x, const AttentionInputs& in, const KVCache::Layer& cache,
                       int il) const;

    Qwen3Attention selfAttn;
    QuantizedMLP mlp;
    RMSNorm inputLayerNorm;
    RMSNorm postAttentionLayerNorm;
};

using TalkerDecoderLayer = Qwen3DecoderLayer;
using CodePredictorDecoderLayer = Qwen3DecoderLayer;

// The additive causal mask for L new positions after `cached` ones, row-major [L][cached + L]:
// 0 where the column position is at most the row's, -1e9 after it.
std::vector<float> causalMask(std::int64_t length, std::int64_t cached);
