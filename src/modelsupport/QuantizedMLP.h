#pragma once

#include "modelsupport/QuantizedLinear.h"

// The gated feed-forward block of the talker's and the code predictor's decoder layers:
// down(silu(gate(x)) × up(x)), three quantized projections without output bias, read from
// "gate_proj", "up_proj" and "down_proj" below the block's key.
class QuantizedMLP final : public Module {
public:
    QuantizedMLP(std::int64_t hiddenSize, std::int64_t intermediateSize, int groupSize, int bits);

    // x: [hiddenSize, …] → [hiddenSize, …]
    ggml_tensor* forward(ggml_context* ctx0, ggml_tensor* x) const;

    QuantizedLinear gateProj;
    QuantizedLinear upProj;
    QuantizedLinear downProj;
};
