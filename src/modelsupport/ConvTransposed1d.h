#pragma once

#include "modelsupport/Module.h"

// The parameters of a 1-D transposed convolution: "weight", stored (in, out, kernel), and an
// optional "bias" (out).
class ConvTransposed1d final : public Module {
public:
    enum class Layout {
        // As stored: ne = [kernel, out, in], ggml's own transposed-convolution layout.
        KernelInnermost,
        // Kept reordered at load as (kernel, out, in) in F32, ne = [in, out, kernel]: the [in, out · kernel]
        // matrix that gives every tap of channel-innermost input frames in one product.
        ChannelsInnermost,
    };

    ConvTransposed1d(std::int64_t inChannels, std::int64_t outChannels, std::int64_t kernelSize, bool hasBias,
                     Layout layout = Layout::KernelInnermost);

    Parameter weight;
    Parameter bias;
};
