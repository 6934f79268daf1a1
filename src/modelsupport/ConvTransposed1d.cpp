#include "modelsupport/ConvTransposed1d.h"

ConvTransposed1d::ConvTransposed1d(std::int64_t inChannels, std::int64_t outChannels, std::int64_t kernelSize, bool hasBias)
    : weight({inChannels, outChannels, kernelSize}),
      bias({outChannels}, hasBias ? Parameter::Presence::Required : Parameter::Presence::Optional, Parameter::Storage::Float32)
{
    registerParameter("weight", weight);
    registerParameter("bias", bias);
}
