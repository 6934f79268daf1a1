#pragma once

#include "modelsupport/Module.h"

// The parameters of a 1-D transposed convolution in ggml's kernel layout: "weight" (in, out,
// kernel), ne = [kernel, out, in], and an optional "bias" (out).
class ConvTransposed1d final : public Module {
public:
    ConvTransposed1d(std::int64_t inChannels, std::int64_t outChannels, std::int64_t kernelSize, bool hasBias);

    Parameter weight;
    Parameter bias;
};
