/*
 * Composes the message for a weight failure from its kind and payload; the final return handles a
 * value outside the enumerators with the bare payload.
 */
#include "modelsupport/WeightLoadingError.h"

std::string WeightLoadingError::errorDescription() const
{
    switch (kind) {
    case Kind::NoWeightsFound: return "No safetensors files found in: " + payload;
    case Kind::IncompatibleWeights: return "Incompatible weights: " + payload;
    case Kind::MissingRequiredWeight: return "Missing required weight: " + payload;
    case Kind::UnreadableFile: return "Cannot read weights: " + payload;
    }
    return payload;
}
