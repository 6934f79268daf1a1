#include "modelsupport/Conv1d.h"

Conv1d::Conv1d(std::int64_t inChannels, std::int64_t outChannels, std::int64_t kernelSize, std::int64_t groups, bool hasBias)
    : weight({outChannels, inChannels / groups, kernelSize}),
      bias({outChannels}, hasBias ? Parameter::Presence::Required : Parameter::Presence::Optional, Parameter::Storage::Float32)
{
    registerParameter("weight", weight);
    registerParameter("bias", bias);
}
