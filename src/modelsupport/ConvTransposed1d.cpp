/*
 * Sets the shape, storage and axis order of a 1-D transposed convolution's parameters and
 * registers them with Module.
 */
#include "modelsupport/ConvTransposed1d.h"

// Unlike in Conv1d, the input channels come first: 4 in, 2 out and kernel 3 give (4, 2, 3), kept
// as (3, 2, 4) with ChannelsInnermost.
ConvTransposed1d::ConvTransposed1d(std::int64_t inChannels, std::int64_t outChannels, std::int64_t kernelSize, bool hasBias, Layout layout)
    : weight({inChannels, outChannels, kernelSize}, Parameter::Presence::Required,
             layout == Layout::ChannelsInnermost ? Parameter::Storage::Float32 : Parameter::Storage::AsStored,
             layout == Layout::ChannelsInnermost ? std::vector<int>{2, 1, 0} : std::vector<int>{}),  // (in, out, kernel) kept as (kernel, out, in)
      bias({outChannels}, hasBias ? Parameter::Presence::Required : Parameter::Presence::Optional, Parameter::Storage::Float32)
{
    registerParameter("weight", weight);
    registerParameter("bias", bias);
}
