#include "modelsupport/WeightLoadingError.h"

std::string WeightLoadingError::description() const
{
    switch (kind) {
    case Kind::noWeightsFound: return "No safetensors files found in: " + payload;
    case Kind::incompatibleWeights: return "Incompatible weights: " + payload;
    case Kind::missingRequiredWeight: return "Missing required weight: " + payload;
    case Kind::unreadableFile: return "Cannot read weights: " + payload;
    }
    return payload;
}
