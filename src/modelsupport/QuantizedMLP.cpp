/*
 * Builds a gated feed-forward graph: two projections take the same input to the intermediate size,
 * and the third brings their gated product back.
 */
#include "modelsupport/QuantizedMLP.h"

QuantizedMLP::QuantizedMLP(std::int64_t hiddenSize, std::int64_t intermediateSize, int groupSize, int bits)
    : gateProj(hiddenSize, intermediateSize, false, groupSize, bits),
      upProj(hiddenSize, intermediateSize, false, groupSize, bits),
      downProj(intermediateSize, hiddenSize, false, groupSize, bits)
{
    registerChild("gate_proj", gateProj);
    registerChild("up_proj", upProj);
    registerChild("down_proj", downProj);
}

ggml_tensor* QuantizedMLP::forward(ggml_context* ctx0, ggml_tensor* x) const
{
    ggml_tensor* gate = gateProj.forward(ctx0, x);  // [intermediate, …]
    ggml_tensor* up = upProj.forward(ctx0, x);      // [intermediate, …]
    // SiLU is applied to the first of the two tensors, so gate and up can't be swapped.
    return downProj.forward(ctx0, ggml_swiglu_split(ctx0, gate, up));
}
