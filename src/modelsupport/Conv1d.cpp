/*
 * Sets the shape, storage and axis order of a 1-D convolution's parameters and registers them with
 * Module under their checkpoint names.
 */
#include "modelsupport/Conv1d.h"

// `groups` must divide `inChannels` and not be zero. A depthwise layer with 8 channels and kernel
// 3 has the weight (8, 1, 3), kept as (8, 3, 1) with ChannelsInnermost.
Conv1d::Conv1d(std::int64_t inChannels, std::int64_t outChannels, std::int64_t kernelSize, std::int64_t groups, bool hasBias, Layout layout)
    : weight({outChannels, inChannels / groups, kernelSize}, Parameter::Presence::Required,
             layout == Layout::ChannelsInnermost ? Parameter::Storage::Float32 : Parameter::Storage::AsStored,
             layout == Layout::ChannelsInnermost ? std::vector<int>{0, 2, 1} : std::vector<int>{}),  // (out, in, kernel) kept as (out, kernel, in)
      bias({outChannels}, hasBias ? Parameter::Presence::Required : Parameter::Presence::Optional, Parameter::Storage::Float32)
{
    registerParameter("weight", weight);
    registerParameter("bias", bias);
}
