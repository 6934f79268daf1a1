/*
 * Keeps one quantized table and uses it in two directions: gathering rows by id, and scoring a
 * vector against every row. Both need the tensor that the upload attaches.
 */
#include "modelsupport/PreQuantizedEmbedding.h"

#include "modelsupport/QuantizedWeight.h"

PreQuantizedEmbedding::PreQuantizedEmbedding(std::int64_t embeddingCount, std::int64_t dimensions, int groupSize, int bits)
    : m_groupSize(groupSize), m_bits(bits), m_embeddingCount(embeddingCount), m_dimensions(dimensions),
      m_weight({embeddingCount, dimensions})
{
    requireQuantizedLayout(dimensions, groupSize, bits);
    registerParameter("weight", m_weight);
}

// Module::load calls this in place of the plain read by name; the registration in the constructor
// still lets visitParameters, and so the upload, find the table.
Result<void, WeightLoadingError> PreQuantizedEmbedding::loadParameters(const WeightMap& weights, const std::string& prefix)
{
    return loadQuantizedWeight(m_weight, weights, prefix, m_groupSize, m_bits);
}

ggml_tensor* PreQuantizedEmbedding::lookup(ggml_context* ctx0, ggml_tensor* ids) const
{
    // get_rows takes one axis of ids against a 2-D table: flatten, gather, restore the shape.
    ggml_tensor* flat = ggml_reshape_1d(ctx0, ids, ggml_nelements(ids));
    ggml_tensor* rows = ggml_get_rows(ctx0, m_weight.tensor(), flat);  // [dimensions, n]
    // Ids of shape [5, 2] are gathered as 10 rows and come back as [dimensions, 5, 2, 1].
    return ggml_reshape_4d(ctx0, rows, m_dimensions, ids->ne[0], ids->ne[1], ids->ne[2]);
}

ggml_tensor* PreQuantizedEmbedding::asLinear(ggml_context* ctx0, ggml_tensor* x) const
{
    return ggml_mul_mat(ctx0, m_weight.tensor(), x);
}
