#pragma once

#include "modelsupport/SafetensorsFile.h"

#include <ggml.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// A matrix in MLX's affine quantized form: each row is cut into groups of `groupSize` values, each
// group has one scale and one bias, and value = scale × q + bias for the stored integer q. The
// integers are packed into little-endian 32-bit words, 32 / bits per word, lowest bits first.
// Preconditions (checked by the loader): 1 <= bits <= 32, cols a multiple of groupSize and of
// 32 / bits, `words` holding rows × cols / (32 / bits) words, scales and biases rows × cols /
// groupSize values each.
struct AffineQuantizedMatrix {
    std::int64_t rows = 0;
    std::int64_t cols = 0;
    int groupSize = 64;
    int bits = 4;
    const std::byte* words = nullptr;  // may be unaligned (a view into a mapped checkpoint)
    std::span<const float> scales;
    std::span<const float> biases;
};

// A ggml tensor's data with ne = [cols, rows].
struct RepackedWeight {
    ggml_type type = GGML_TYPE_F32;
    std::vector<std::uint8_t> data;
};

// Turns an MLX affine quantized matrix into data ggml can multiply with. 4-bit matrices whose
// groups are whole 32-blocks become Q4_1: each block keeps its group's scale as d and its bias as
// m, so ggml dequantises to exactly scale × q + bias. That holds only when every scale and bias
// survives fp16 (Q4_1 stores d and m as fp16); otherwise, and for every other bit width, the
// matrix is dequantised to F32.
RepackedWeight repackAffineQuantized(const AffineQuantizedMatrix& matrix);

// The values of a floating-point array (F32, F16 or BF16) as F32; empty for any other dtype.
std::vector<float> float32Values(const WeightArray& array);
