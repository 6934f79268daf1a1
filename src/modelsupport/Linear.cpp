/*
 * Builds the graph nodes for a matrix product plus an optional bias.
 */
#include "modelsupport/Linear.h"

Linear::Linear(std::int64_t inputDims, std::int64_t outputDims, bool hasBias)
    : weight({outputDims, inputDims}),
      bias({outputDims}, hasBias ? Parameter::Presence::Required : Parameter::Presence::Optional, Parameter::Storage::Float32)
{
    registerParameter("weight", weight);
    registerParameter("bias", bias);
}

ggml_tensor* Linear::forward(ggml_context* ctx0, ggml_tensor* x) const
{
    ggml_tensor* cur = ggml_mul_mat(ctx0, weight.tensor(), x);
    // The loaded tensor decides, not hasBias: a bias found in the checkpoint is added even when it
    // was declared optional.
    if (bias.tensor()) cur = ggml_add(ctx0, cur, bias.tensor());
    return cur;
}
