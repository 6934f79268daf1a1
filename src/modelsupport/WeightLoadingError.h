#pragma once

#include <string>

// Why weights could not be read or applied. The description is a fixed English text followed by
// the payload, as the model's other support errors.
struct WeightLoadingError {
    enum class Kind {
        NoWeightsFound,         // payload: the folder's path
        IncompatibleWeights,    // payload: key and what does not fit
        MissingRequiredWeight,  // payload: the missing key
        UnreadableFile,         // payload: path and reason (missing file, corrupt header, …)
    };
    Kind kind = Kind::UnreadableFile;
    std::string payload;

    std::string errorDescription() const;
};
