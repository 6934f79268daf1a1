#pragma once

#include <string>

// Why weights could not be read or applied. The description is a fixed English text followed by
// the payload, as the model's other support errors.
struct WeightLoadingError {
    enum class Kind {
        noWeightsFound,         // payload: the folder's path
        incompatibleWeights,    // payload: key and what does not fit
        missingRequiredWeight,  // payload: the missing key
        unreadableFile,         // payload: path and reason (missing file, corrupt header, …)
    };
    Kind kind = Kind::unreadableFile;
    std::string payload;

    std::string description() const;
};
