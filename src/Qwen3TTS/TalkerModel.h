#pragma once

#include "Qwen3TTS/DecoderLayer.h"
#include "Qwen3TTS/Qwen3TTSConfig.h"
#include "modelsupport/Embedding.h"

#include <memory>
#include <vector>

// fc2(silu(fc1(x))): the text embedding's width to the talker's, both layers with output bias.
class TextProjectionMLP final : public Module {
public:
    TextProjectionMLP(std::int64_t inputDims, std::int64_t outputDims, int groupSize, int bits);

    ggml_tensor* forward(ggml_context* ctx0, ggml_tensor* x) const;

    QuantizedLinear fc1;
    QuantizedLinear fc2;
};

// The talker: text and codec embeddings, the text projection, the decoder layers, the final norm
// and the codec head. Holds parameters only; the key/value cache belongs to the caller.
class TalkerModel final : public Module {
public:
    explicit TalkerModel(const TalkerConfig& config);

    struct Outputs {
        ggml_tensor* logits = nullptr;  // [codecVocabSize, L, rows]
        ggml_tensor* hidden = nullptr;  // [hiddenSize, L, rows], after the final norm
    };

    // inputs: [hiddenSize, L, rows] embeddings at the positions `in` describes, one sequence a row.
    Outputs build(ggml_context* ctx0, ggml_cgraph* gf, ggml_tensor* inputs, const AttentionInputs& in, const KVCache& cache) const;
    // ids: I32 [n] → [hiddenSize, n]
    ggml_tensor* embedText(ggml_context* ctx0, ggml_tensor* ids) const;
    ggml_tensor* embedCodec(ggml_context* ctx0, ggml_tensor* ids) const;
    const Embedding& codecEmbeddingLayer() const { return codecEmbedding; }

    TalkerConfig config;
    Embedding codecEmbedding;
    Embedding textEmbedding;
    TextProjectionMLP textProjection;
    std::vector<std::unique_ptr<TalkerDecoderLayer>> layers;
    RMSNorm norm;
    QuantizedLinear codecHead;
};
