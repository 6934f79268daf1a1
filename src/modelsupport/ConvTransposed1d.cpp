#include "modelsupport/ConvTransposed1d.h"

ConvTransposed1d::ConvTransposed1d(std::int64_t inChannels, std::int64_t outChannels, std::int64_t kernelSize, bool hasBias)
    : weight({inChannels, outChannels, kernelSize}),
      bias({outChannels}, hasBias ? Parameter::Presence::required : Parameter::Presence::optional, Parameter::Storage::float32)
{
    registerParameter("weight", weight);
    registerParameter("bias", bias);
}
