#pragma once

#include <ggml-backend.h>
#include <ggml-cpp.h>

#include <cstdint>
#include <memory>
#include <vector>

// Keys and values of every layer for `capacity` positions of `rows` sequences, preallocated once.
// Row p of a sequence holds position p of all key/value heads side by side
// ([headDim × kvHeads, capacity, rows]); keys are stored after their norm and rotary embedding.
// Graphs write new rows with ggml_set_rows and read the first `length` rows through views, so
// nothing is ever concatenated or copied. The sequences advance in lockstep: one length for all.
class KVCache final {
public:
    struct Layer {
        ggml_tensor* keys = nullptr;
        ggml_tensor* values = nullptr;
    };

    // nullptr when the backend cannot hold it.
    static std::unique_ptr<KVCache> create(ggml_backend_t backend, int layers, std::int64_t headDim, std::int64_t kvHeads,
                                           std::int64_t capacity, ggml_type type = GGML_TYPE_F16, std::int64_t rows = 1);

    const Layer& layer(int il) const { return m_layers[static_cast<std::size_t>(il)]; }
    std::int64_t capacity() const { return m_capacity; }
    std::int64_t rows() const { return m_rows; }
    std::int64_t headDim() const { return m_headDim; }
    std::int64_t kvHeads() const { return m_kvHeads; }
    std::size_t sizeBytes() const { return m_buffer ? ggml_backend_buffer_get_size(m_buffer.get()) : 0; }

    // Positions held; graphs are built against it and the owner advances it after a compute.
    std::int64_t length() const { return m_length; }
    void setLength(std::int64_t length) { m_length = length; }

private:
    KVCache(std::int64_t headDim, std::int64_t kvHeads, std::int64_t capacity, std::int64_t rows)
        : m_headDim(headDim), m_kvHeads(kvHeads), m_capacity(capacity), m_rows(rows)
    {
    }

    std::int64_t m_headDim;
    std::int64_t m_kvHeads;
    std::int64_t m_capacity;
    std::int64_t m_rows;
    std::int64_t m_length = 0;
    ggml_context_ptr m_context;
    ggml_backend_buffer_ptr m_buffer;
    std::vector<Layer> m_layers;
};
