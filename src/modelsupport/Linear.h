#pragma once

#include "modelsupport/Module.h"

// A float linear layer: "weight" (outputDims, inputDims) as stored, optional "bias".
class Linear final : public Module {
public:
    Linear(std::int64_t inputDims, std::int64_t outputDims, bool hasBias);

    // x: [inputDims, …] → [outputDims, …]
    ggml_tensor* forward(ggml_context* ctx0, ggml_tensor* x) const;

    Parameter weight;
    Parameter bias;
};
