#pragma once

#include "modelsupport/Parameter.h"

#include <string>

// Reads the matrix of a quantized layer into `weight` (declared as (rows, cols)): the MLX affine
// triple "<prefix>.weight" (packed U32 words, (rows, cols / (32 / bits))), "<prefix>.scales" and
// "<prefix>.biases" (float, (rows, cols / groupSize)), repacked by repackAffineQuantized. A plain
// float "<prefix>.weight" of shape (rows, cols) without scales is taken as it is, for checkpoints
// that left a layer unquantized. A missing part is `missingRequiredWeight` naming its key.
Result<void, WeightLoadingError> loadQuantizedWeight(Parameter& weight, const WeightMap& weights, const std::string& prefix,
                                                     int groupSize, int bits);

// Stops the program when a quantized layer is declared with an impossible layout: a fault of the
// code that builds the model, not of the checkpoint.
void requireQuantizedLayout(std::int64_t cols, int groupSize, int bits);
