/*
 * Assembles the talker network and adds its computation to a ggml graph. Text and codec ids are
 * embedded by separate methods into vectors of the same width, which the caller combines into the
 * inputs of build. build sends them through the decoder layers with one cache entry per layer,
 * then returns the normalised hidden state and the codec logits computed from it.
 */
#include "Qwen3TTS/TalkerModel.h"

#include "Qwen3TTS/TensorNames.h"

#include <string>

TextProjectionMLP::TextProjectionMLP(std::int64_t inputDims, std::int64_t outputDims, int groupSize, int bits)
    : fc1(inputDims, inputDims, true, groupSize, bits), fc2(inputDims, outputDims, true, groupSize, bits)
{
    registerChild("linear_fc1", fc1);
    registerChild("linear_fc2", fc2);
}

ggml_tensor* TextProjectionMLP::forward(ggml_context* ctx0, ggml_tensor* x) const
{
    // fc1 keeps the input width and fc2 changes it, so the activation works at the text width.
    return fc2.forward(ctx0, ggml_silu(ctx0, fc1.forward(ctx0, x)));
}

DecoderLayerShape decoderLayerShape(const TalkerConfig& c)
{
    // Filled by position, so this order must match the field order of DecoderLayerShape.
    return {c.hiddenSize, c.numHeads, c.numKVHeads, c.headDim, c.intermediateSize, c.ropeTheta, c.rmsNormEps,
            static_cast<int>(c.groupSize), static_cast<int>(c.bits)};
}

TalkerModel::TalkerModel(const TalkerConfig& c)
    : config(c), codecEmbedding(c.codecVocabSize, c.hiddenSize), textEmbedding(c.textVocabSize, c.textHiddenSize),
      textProjection(c.textHiddenSize, c.hiddenSize, static_cast<int>(c.groupSize), static_cast<int>(c.bits)),
      norm(c.hiddenSize, c.rmsNormEps),
      codecHead(c.hiddenSize, c.codecVocabSize, false, static_cast<int>(c.groupSize), static_cast<int>(c.bits))
{
    registerChild(TensorNames::talkerCodecEmbedding, codecEmbedding);
    registerChild(TensorNames::talkerTextEmbedding, textEmbedding);
    registerChild("text_projection", textProjection);
    char name[64];
    for (std::int64_t i = 0; i < c.numLayers; ++i) {
        layers.push_back(std::make_unique<TalkerDecoderLayer>(decoderLayerShape(c)));
        // The name comes from the same pattern the weight loader uses, which keeps registered
        // names and checkpoint keys in step.
        std::snprintf(name, sizeof name, TensorNames::layer, static_cast<int>(i));
        registerChild(name, *layers.back());
    }
    registerChild(TensorNames::talkerNorm, norm);
    registerChild(TensorNames::talkerCodecHead, codecHead);
}

TalkerModel::Outputs TalkerModel::build(ggml_context* ctx0, ggml_cgraph* gf, ggml_tensor* inputs, const AttentionInputs& in,
                                        const KVCache& cache) const
{
    ggml_tensor* cur = inputs;
    // The cache must have an entry for each layer, as layer il is paired with cache entry il.
    for (std::size_t il = 0; il < layers.size(); ++il)
        cur = layers[il]->build(ctx0, gf, cur, in, cache.layer(static_cast<int>(il)), static_cast<int>(il));

    Outputs out;
    out.hidden = nameTensor(norm.forward(ctx0, cur), "talker_hidden", -1);
    // The head reads the normalised state, so the returned hidden and logits describe the same
    // positions.
    out.logits = nameTensor(codecHead.forward(ctx0, out.hidden), "talker_logits", -1);
    return out;
}

ggml_tensor* TalkerModel::embedText(ggml_context* ctx0, ggml_tensor* ids) const
{
    // Text embeddings have textHiddenSize channels, so they are projected to hiddenSize to match
    // codec embeddings, which need no projection.
    return textProjection.forward(ctx0, textEmbedding.forward(ctx0, ids));
}

ggml_tensor* TalkerModel::embedCodec(ggml_context* ctx0, ggml_tensor* ids) const { return codecEmbedding.forward(ctx0, ids); }
