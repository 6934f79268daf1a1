#pragma once

#include "modelsupport/Module.h"

// RMS normalisation over the innermost axis with a learned scale: "weight" (dims).
class RMSNorm final : public Module {
public:
    RMSNorm(std::int64_t dims, float eps);

    // x: [dims, …] → [dims, …]
    ggml_tensor* forward(ggml_context* ctx0, ggml_tensor* x) const;

    Parameter weight;
    float eps;
};
