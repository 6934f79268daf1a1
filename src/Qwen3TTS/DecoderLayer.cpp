/*
 * Builds the ggml graph of one pre-norm transformer layer with grouped-query attention over a
 * key/value cache. Nothing is computed here: the build methods add nodes to ctx0, and values exist
 * once the graph's owner has computed it. The layer normalises its input and hands it to the
 * attention, which writes the new keys and values into the cache, attends over views of the
 * written tensors and returns a projection; the layer adds that and then the feed-forward output
 * as residuals. causalMask() supplies the mask contents separately, as plain floats.
 */
#include "Qwen3TTS/DecoderLayer.h"

#include "Qwen3TTS/TensorNames.h"

#include <cmath>

// Returns t itself, so a call can be wrapped around an expression. With il = 3, "attn_out" becomes
// "attn_out-3"; a negative il leaves the bare name.
ggml_tensor* nameTensor(ggml_tensor* t, const char* name, int il)
{
    return il >= 0 ? ggml_format_name(t, "%s-%d", name, il) : ggml_set_name(t, name);
}

// The score scale is 1/√headDim, so a headDim of 64 gives 0.125. Both norms are headDim wide
// because they run after the projections are split into heads.
Qwen3Attention::Qwen3Attention(const DecoderLayerShape& s)
    : numHeads(s.numHeads), numKVHeads(s.numKVHeads), headDim(s.headDim), ropeTheta(s.ropeTheta),
      scale(1.0f / std::sqrt(static_cast<float>(s.headDim))),
      qProj(s.hiddenSize, s.numHeads * s.headDim, false, s.groupSize, s.bits),
      kProj(s.hiddenSize, s.numKVHeads * s.headDim, false, s.groupSize, s.bits),
      vProj(s.hiddenSize, s.numKVHeads * s.headDim, false, s.groupSize, s.bits),
      oProj(s.numHeads * s.headDim, s.hiddenSize, false, s.groupSize, s.bits), qNorm(s.headDim, s.rmsNormEps),
      kNorm(s.headDim, s.rmsNormEps)
{
    // Registered below the layer, as the checkpoint names them ("self_attn.q_proj", …).
    registerChild("q_proj", qProj);
    registerChild("k_proj", kProj);
    registerChild("v_proj", vProj);
    registerChild("o_proj", oProj);
    registerChild("q_norm", qNorm);
    registerChild("k_norm", kNorm);
}

ggml_tensor* Qwen3Attention::build(ggml_context* ctx0, ggml_cgraph* gf, ggml_tensor* x, const AttentionInputs& in,
                                   const KVCache::Layer& cache, int il) const
{
    // x is [hiddenSize, L, rows]: rows are independent sequences at the same positions.
    const std::int64_t n = x->ne[1];
    const std::int64_t rows = x->ne[2];

    // projections, per-head norms
    ggml_tensor* q = ggml_reshape_4d(ctx0, qProj.forward(ctx0, x), headDim, numHeads, n, rows);
    ggml_tensor* k = ggml_reshape_4d(ctx0, kProj.forward(ctx0, x), headDim, numKVHeads, n, rows);
    // Values get neither norm nor rotation, so they stay flat, already in the shape of a cache
    // row.
    ggml_tensor* v = vProj.forward(ctx0, x);  // [headDim × kvHeads, L, rows]
    q = nameTensor(qNorm.forward(ctx0, q), "q_normed", il);
    k = nameTensor(kNorm.forward(ctx0, k), "k_normed", il);

    // rotary embedding over the whole head
    q = ggml_rope_ext(ctx0, q, in.positions, nullptr, static_cast<int>(headDim), GGML_ROPE_TYPE_NEOX, 0, ropeTheta, 1.0f, 0.0f,
                      1.0f, 0.0f, 0.0f);
    k = ggml_rope_ext(ctx0, k, in.positions, nullptr, static_cast<int>(headDim), GGML_ROPE_TYPE_NEOX, 0, ropeTheta, 1.0f, 0.0f,
                      1.0f, 0.0f, 0.0f);
    nameTensor(q, "q_rope", il);
    nameTensor(k, "k_rope", il);

    // cache write: one row per position, the same slots in every sequence
    ggml_tensor* keys = ggml_set_rows(ctx0, cache.keys, ggml_reshape_3d(ctx0, k, headDim * numKVHeads, n, rows), in.slots);
    // The views below start from the results of these writes, not from the cache tensors, which
    // makes every read depend on its write.
    ggml_tensor* values = ggml_set_rows(ctx0, cache.values, v, in.slots);
    // Expanding the writes here also places them in the graph ahead of the attention nodes.
    ggml_build_forward_expand(gf, keys);
    ggml_build_forward_expand(gf, values);

    // attention over the first kvLength rows of each sequence, read through views of the written
    // cache; the mask is shared by every head and every sequence
    const std::size_t headBytes = ggml_row_size(cache.keys->type, headDim);
    // A row holds all heads side by side, so two strides split it without copying: with F16,
    // headDim 64 and 8 key/value heads, a head takes 128 bytes and a row 1024.
    const std::size_t rowBytes = ggml_row_size(cache.keys->type, headDim * numKVHeads);
    // The outer stride is that of the full cache, since sequences lie a whole capacity apart even
    // when kvLength is smaller.
    ggml_tensor* kView = ggml_view_4d(ctx0, keys, headDim, numKVHeads, in.kvLength, rows, headBytes, rowBytes, keys->nb[2], 0);
    ggml_tensor* vView = ggml_view_4d(ctx0, values, headDim, numKVHeads, in.kvLength, rows, headBytes, rowBytes, values->nb[2], 0);
    // The permutes move heads outside positions, giving [headDim, positions, heads, rows] as the
    // flash attention expects.
    ggml_tensor* attn = ggml_flash_attn_ext(ctx0, ggml_permute(ctx0, q, 0, 2, 1, 3), ggml_permute(ctx0, kView, 0, 2, 1, 3),
                                            ggml_permute(ctx0, vView, 0, 2, 1, 3), in.mask, scale, 0.0f, 0.0f);
    ggml_flash_attn_ext_set_prec(attn, GGML_PREC_F32);
    // The attention result already has heads inside positions, so a plain reshape joins them.
    attn = nameTensor(ggml_reshape_3d(ctx0, attn, headDim * numHeads, n, rows), "attn_heads", il);

    return nameTensor(oProj.forward(ctx0, attn), "attn_out", il);
}

Qwen3DecoderLayer::Qwen3DecoderLayer(const DecoderLayerShape& s)
    : selfAttn(s), mlp(s.hiddenSize, s.intermediateSize, s.groupSize, s.bits), inputLayerNorm(s.hiddenSize, s.rmsNormEps),
      postAttentionLayerNorm(s.hiddenSize, s.rmsNormEps)
{
    registerChild("self_attn", selfAttn);
    registerChild(TensorNames::mlp, mlp);
    registerChild(TensorNames::inputNorm, inputLayerNorm);
    registerChild(TensorNames::postAttentionNorm, postAttentionLayerNorm);
}

// `cache` must be the entry of this same layer; il only goes into tensor names. Only the cache
// writes are expanded into gf, so the caller still has to expand the returned tensor or something
// that depends on it.
ggml_tensor* Qwen3DecoderLayer::build(ggml_context* ctx0, ggml_cgraph* gf, ggml_tensor* x, const AttentionInputs& in,
                                      const KVCache::Layer& cache, int il) const
{
    // self-attention
    ggml_tensor* h;
    {
        ggml_tensor* cur = nameTensor(inputLayerNorm.forward(ctx0, x), "attn_norm", il);
        cur = selfAttn.build(ctx0, gf, cur, in, cache, il);
        h = nameTensor(ggml_add(ctx0, x, cur), "attn_residual", il);
    }
    // feed-forward
    {
        ggml_tensor* cur = nameTensor(postAttentionLayerNorm.forward(ctx0, h), "ffn_norm", il);
        cur = nameTensor(mlp.forward(ctx0, cur), "ffn_out", il);
        return nameTensor(ggml_add(ctx0, h, cur), "layer_out", il);
    }
}

// For length 2 after 3 cached positions there are 5 columns: row 0 blocks column 4 and row 1
// blocks nothing. A length of 1 never blocks anything, which is why single steps can do without a
// mask.
std::vector<float> causalMask(std::int64_t length, std::int64_t cached)
{
    const std::int64_t columns = cached + length;
    std::vector<float> mask(static_cast<std::size_t>(length * columns), 0.0f);
    for (std::int64_t r = 0; r < length; ++r)
        for (std::int64_t c = 0; c < columns; ++c)
            if (c > cached + r) mask[static_cast<std::size_t>(r * columns + c)] = -1e9f;
    return mask;
}
