#pragma once

#include "modelsupport/Module.h"

// The parameters of a 1-D convolution in ggml's kernel layout: "weight" (out, in / groups,
// kernel), ne = [kernel, in / groups, out], and an optional "bias" (out). The graph that uses
// them (padding, dilation, depthwise) belongs to the network that owns the layer.
class Conv1d final : public Module {
public:
    Conv1d(std::int64_t inChannels, std::int64_t outChannels, std::int64_t kernelSize, std::int64_t groups, bool hasBias);

    Parameter weight;
    Parameter bias;
};
