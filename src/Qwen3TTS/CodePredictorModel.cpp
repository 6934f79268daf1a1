/*
 * Builds the ggml nodes that turn a frame's earlier codes into logits for its next code. The
 * constructor creates the tables, layers, norm and heads and registers each under its tensor name;
 * build then chains the layers, the norm and one head, while the embed functions turn codes into
 * vectors for further passes. These functions only add nodes to the caller's context; the values
 * appear when the caller computes the graph.
 */
#include "Qwen3TTS/CodePredictorModel.h"

#include "Qwen3TTS/TensorNames.h"

#include <cstdio>

CodePredictorModel::CodePredictorModel(const CodePredictorConfig& c) : config(c), norm(c.hiddenSize, c.rmsNormEps)
{
    char name[64];
    // One table and one head fewer than there are code groups: with 16 groups, i runs from 0 to
    // 14.
    for (std::int64_t i = 0; i + 1 < c.numCodeGroups; ++i) {
        codecEmbeddings.push_back(std::make_unique<Embedding>(c.vocabSize, c.hiddenSize));
        std::snprintf(name, sizeof name, TensorNames::predictorCodecEmbedding, static_cast<int>(i));
        registerChild(name, *codecEmbeddings.back());
    }
    for (std::int64_t i = 0; i < c.numLayers; ++i) {
        layers.push_back(std::make_unique<CodePredictorDecoderLayer>(decoderLayerShape(c)));
        std::snprintf(name, sizeof name, TensorNames::layer, static_cast<int>(i));
        registerChild(name, *layers.back());
    }
    registerChild(TensorNames::predictorNorm, norm);
    for (std::int64_t i = 0; i + 1 < c.numCodeGroups; ++i) {
        lmHeads.push_back(std::make_unique<QuantizedLinear>(c.hiddenSize, c.vocabSize, false, static_cast<int>(c.groupSize),
                                                            static_cast<int>(c.bits)));
        std::snprintf(name, sizeof name, TensorNames::predictorLmHead, static_cast<int>(i));
        registerChild(name, *lmHeads.back());
    }
}

ggml_tensor* CodePredictorModel::build(ggml_context* ctx0, ggml_cgraph* gf, ggml_tensor* inputs, const AttentionInputs& in,
                                       const KVCache& cache, int generationStep, bool lastOnly) const
{
    ggml_tensor* cur = inputs;
    for (std::size_t il = 0; il < layers.size(); ++il)
        cur = layers[il]->build(ctx0, gf, cur, in, cache.layer(static_cast<int>(il)), static_cast<int>(il));
    // The view starts ne[1] - 1 positions into each row, so with two positions it keeps the second
    // one. No data is copied.
    if (lastOnly && cur->ne[1] > 1)
        cur = ggml_view_3d(ctx0, cur, cur->ne[0], 1, cur->ne[2], cur->nb[1], cur->nb[2], cur->nb[1] * (cur->ne[1] - 1));
    cur = nameTensor(norm.forward(ctx0, cur), "predictor_hidden", -1);
    return nameTensor(lmHeads[static_cast<std::size_t>(generationStep)]->forward(ctx0, cur), "predictor_logits", -1);
}

ggml_tensor* CodePredictorModel::embedCode(ggml_context* ctx0, ggml_tensor* ids, int group) const
{
    return codecEmbeddings[static_cast<std::size_t>(group)]->forward(ctx0, ids);
}

ggml_tensor* CodePredictorModel::embedCodesSum(ggml_context* ctx0, ggml_tensor* codes) const
{
    ggml_tensor* sum = nullptr;
    for (std::size_t i = 0; i < codecEmbeddings.size(); ++i) {
        // Each view is a single id, i * 4 bytes into `codes`, so the ids must be in group order.
        ggml_tensor* one = codecEmbeddings[i]->forward(ctx0, ggml_view_1d(ctx0, codes, 1, i * sizeof(std::int32_t)));
        sum = sum ? ggml_add(ctx0, sum, one) : one;
    }
    return sum;
}
