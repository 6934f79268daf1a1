/*
 * Allocates the key and value tensors of all layers in a single backend buffer and hands back a
 * cache of length 0.
 */
#include "Qwen3TTS/KVCache.h"

#include <ggml-alloc.h>

std::unique_ptr<KVCache> KVCache::create(ggml_backend_t backend, int layers, std::int64_t headDim, std::int64_t kvHeads,
                                         std::int64_t capacity, ggml_type type, std::int64_t rows)
{
    std::unique_ptr<KVCache> cache(new KVCache(headDim, kvHeads, capacity, rows));
    // The context holds tensor headers only (no_alloc is true): two per layer and one to spare, so
    // 28 layers reserve 57. The data comes from the backend buffer below.
    cache->m_context.reset(ggml_init({ggml_tensor_overhead() * static_cast<std::size_t>(2 * layers + 1), nullptr, true}));
    if (!cache->m_context) return nullptr;
    for (int il = 0; il < layers; ++il) {
        Layer layer;
        layer.keys = ggml_new_tensor_3d(cache->m_context.get(), type, headDim * kvHeads, capacity, rows);
        layer.values = ggml_new_tensor_3d(cache->m_context.get(), type, headDim * kvHeads, capacity, rows);
        ggml_format_name(layer.keys, "cache_k_l%d", il);
        ggml_format_name(layer.values, "cache_v_l%d", il);
        cache->m_layers.push_back(layer);
    }
    cache->m_buffer.reset(ggml_backend_alloc_ctx_tensors(cache->m_context.get(), backend));
    // Returning here destroys the half-built cache, which frees its context too.
    if (!cache->m_buffer) return nullptr;
    // Rows past `length` are only ever read masked; zeros keep stale NaNs out of the products.
    ggml_backend_buffer_clear(cache->m_buffer.get(), 0);
    return cache;
}
