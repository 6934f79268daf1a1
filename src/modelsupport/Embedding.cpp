/*
 * Looks ids up in a table by adding a ggml_get_rows node, computed when the graph runs.
 */
#include "modelsupport/Embedding.h"

Embedding::Embedding(std::int64_t count, std::int64_t dimensions) : weight({count, dimensions})
{
    registerParameter("weight", weight);
}

ggml_tensor* Embedding::forward(ggml_context* ctx0, ggml_tensor* ids) const
{
    return ggml_get_rows(ctx0, weight.tensor(), ids);
}
