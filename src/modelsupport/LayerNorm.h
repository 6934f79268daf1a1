#pragma once

#include "modelsupport/Module.h"

// Layer normalisation over the innermost axis with "weight" and "bias" (dims).
class LayerNorm final : public Module {
public:
    LayerNorm(std::int64_t dims, float eps);

    // x: [dims, …] → [dims, …]
    ggml_tensor* forward(ggml_context* ctx0, ggml_tensor* x) const;

    Parameter weight;
    Parameter bias;
    float eps;
};
