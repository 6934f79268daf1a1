/*
 * Builds the graph of a causal transformer without a cache: an input projection, a stack of
 * pre-norm layers, a final norm and an output projection. Each layer adds an attention result and
 * then a gated MLP result to its running activations, both scaled per channel first. One positions
 * tensor serves all layers and needs one entry per time step. Attention is spelled out as matrix
 * products and a softmax, with the causal mask made inside the graph, so the caller passes none.
 */
#include "Qwen3TTS/DecoderTransformer.h"

#include <cmath>
#include <string>

// Queries, keys and values all get numHeads heads, so each query head has a key and value head of
// its own.
DecoderTransformerAttention::DecoderTransformerAttention(std::int64_t width, std::int64_t numHeads, std::int64_t headDim, float ropeBase)
    : numHeads(numHeads), headDim(headDim), scale(1.0f / std::sqrt(static_cast<float>(headDim))), ropeBase(ropeBase),
      qProj(width, numHeads * headDim, false), kProj(width, numHeads * headDim, false), vProj(width, numHeads * headDim, false),
      oProj(numHeads * headDim, width, false)
{
    registerChild("q_proj", qProj);
    registerChild("k_proj", kProj);
    registerChild("v_proj", vProj);
    registerChild("o_proj", oProj);
}

ggml_tensor* DecoderTransformerAttention::forward(ggml_context* ctx0, ggml_tensor* x, ggml_tensor* positions) const
{
    const std::int64_t n_tokens = x->ne[1];
    // Shared by queries and keys, which must be rotated alike for their product to depend on
    // relative position. The rotary operation takes one position per index of axis 2, hence the
    // split into heads before the permutes.
    const auto rotate = [&](ggml_tensor* t) {
        t = ggml_reshape_3d(ctx0, t, headDim, numHeads, n_tokens);
        // NEOX: the first and second halves of a head form the rotated pairs
        return ggml_rope_ext(ctx0, t, positions, nullptr, static_cast<int>(headDim), GGML_ROPE_TYPE_NEOX, 0, ropeBase, 1.0f, 0.0f,
                             1.0f, 0.0f, 0.0f);
    };
    ggml_tensor* q = ggml_permute(ctx0, rotate(qProj.forward(ctx0, x)), 0, 2, 1, 3);  // [headDim, T, heads]
    ggml_tensor* k = ggml_permute(ctx0, rotate(kProj.forward(ctx0, x)), 0, 2, 1, 3);
    ggml_tensor* v = ggml_reshape_3d(ctx0, vProj.forward(ctx0, x), headDim, numHeads, n_tokens);
    // ggml_mul_mat sums over the innermost axis of both operands, so time goes innermost here to
    // meet the T_k axis of the weights. The copy is needed because its first operand may not be a
    // transposed view.
    v = ggml_cont(ctx0, ggml_permute(ctx0, v, 1, 2, 0, 3));  // [T, headDim, heads]

    ggml_tensor* kq = ggml_mul_mat(ctx0, k, q);  // [T_k, T_q, heads]
    // Entries whose key lies after the query become −inf and get weight 0 in the softmax, which
    // applies the scale itself. With T = 3, query 0 sees key 0 alone, at weight 1, and query 2
    // sees all three.
    kq = ggml_soft_max_ext(ctx0, ggml_diag_mask_inf(ctx0, kq, 0), nullptr, scale, 0.0f);
    ggml_tensor* kqv = ggml_mul_mat(ctx0, v, kq);  // [headDim, T_q, heads]
    // Brings heads back next to headDim; the copy makes the data contiguous, which the reshape
    // below requires.
    ggml_tensor* cur = ggml_cont(ctx0, ggml_permute(ctx0, kqv, 0, 2, 1, 3));
    return oProj.forward(ctx0, ggml_reshape_2d(ctx0, cur, headDim * numHeads, n_tokens));
}

// The MLP is twice as wide as the layer: a hiddenSize of 512 expands to 1024 and is projected
// back.
DecoderTransformerLayer::DecoderTransformerLayer(const SpeechTokenizerDecoderConfig& config)
    : selfAttn(config.hiddenSize, config.numHeads, config.headDim, 10000.0f), gateProj(config.hiddenSize, 2 * config.hiddenSize, false),
      upProj(config.hiddenSize, 2 * config.hiddenSize, false), downProj(2 * config.hiddenSize, config.hiddenSize, false),
      norm1(config.hiddenSize, config.rmsNormEps), norm2(config.hiddenSize, config.rmsNormEps), attnLayerScale(config.hiddenSize),
      mlpLayerScale(config.hiddenSize)
{
    registerChild("self_attn", selfAttn);
    registerChild("mlp.gate_proj", gateProj);
    registerChild("mlp.up_proj", upProj);
    registerChild("mlp.down_proj", downProj);
    registerChild("input_layernorm", norm1);
    registerChild("post_attention_layernorm", norm2);
    registerParameter("self_attn_layer_scale.scale", attnLayerScale.scale);
    registerParameter("mlp_layer_scale.scale", mlpLayerScale.scale);
}

ggml_tensor* DecoderTransformerLayer::forward(ggml_context* ctx0, ggml_tensor* x, ggml_tensor* positions) const
{
    ggml_tensor* h;
    {  // self-attention
        ggml_tensor* a = selfAttn.forward(ctx0, norm1.forward(ctx0, x), positions);
        h = ggml_add(ctx0, x, attnLayerScale.forward(ctx0, a));
    }
    {  // gated MLP
        ggml_tensor* y = norm2.forward(ctx0, h);
        // The SiLU branch gates the other one element by element, before the projection down to
        // hiddenSize.
        ggml_tensor* m = ggml_mul(ctx0, ggml_silu(ctx0, gateProj.forward(ctx0, y)), upProj.forward(ctx0, y));
        return ggml_add(ctx0, h, mlpLayerScale.forward(ctx0, downProj.forward(ctx0, m)));
    }
}

DecoderTransformer::DecoderTransformer(const SpeechTokenizerDecoderConfig& config)
    : inputProj(config.latentDim, config.hiddenSize, true), norm(config.hiddenSize, config.rmsNormEps),
      outputProj(config.hiddenSize, config.latentDim, true)
{
    registerChild("input_proj", inputProj);
    for (std::int64_t il = 0; il < config.numLayers; ++il) {
        // Each layer lives on the heap, so its address stays fixed while the vector grows and the
        // reference registered next is not left dangling.
        layers.push_back(std::make_unique<DecoderTransformerLayer>(config));
        registerChild("layers." + std::to_string(il), *layers.back());
    }
    registerChild("norm", norm);
    registerChild("output_proj", outputProj);
}

ggml_tensor* DecoderTransformer::forward(ggml_context* ctx0, ggml_tensor* x, ggml_tensor* positions) const
{
    ggml_tensor* cur = inputProj.forward(ctx0, x);
    for (const auto& layer : layers) cur = layer->forward(ctx0, cur, positions);
    return outputProj.forward(ctx0, norm.forward(ctx0, cur));
}
