#pragma once

#include "modelsupport/Module.h"

// The parameters of a 1-D convolution: "weight", stored (out, in / groups, kernel), and an optional
// "bias" (out). The graph that uses them (padding, dilation, depthwise) belongs to the network
// that owns the layer.
class Conv1d final : public Module {
public:
    enum class Layout {
        // As stored: ne = [kernel, in / groups, out], ggml's own convolution layout.
        KernelInnermost,
        // Kept reordered at load as (out, kernel, in / groups) in F32, ne = [in / groups, kernel, out]: a
        // dense kernel is then the [in · kernel, out] matrix that multiplies channel-innermost
        // columns, and a depthwise one the [kernel, channels] rows that ggml_ssm_conv reads.
        ChannelsInnermost,
    };

    Conv1d(std::int64_t inChannels, std::int64_t outChannels, std::int64_t kernelSize, std::int64_t groups, bool hasBias,
           Layout layout = Layout::KernelInnermost);

    Parameter weight;
    Parameter bias;
};
