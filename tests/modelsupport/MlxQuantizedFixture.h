#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SafetensorsWriter;

// A random matrix in MLX's affine quantized form, with its dequantised values computed by the
// MLX formula (scale × q + bias, in float) from the scales and biases as stored.
struct MlxQuantizedFixture {
    std::int64_t rows = 0;
    std::int64_t cols = 0;
    int groupSize = 64;
    int bits = 4;
    std::vector<std::uint32_t> words;
    std::vector<float> scales;  // as stored (already rounded to `scaleDType`)
    std::vector<float> biases;
    std::string scaleDType;     // "F32", "F16" or "BF16"

    static MlxQuantizedFixture random(std::int64_t rows, std::int64_t cols, int groupSize, int bits, const std::string& scaleDType,
                                      std::uint32_t seed, float scaleMagnitude = 0.02f);

    std::vector<float> dequantised() const;
    std::uint32_t quantAt(std::int64_t row, std::int64_t col) const;
    // Adds "<prefix>.weight", "<prefix>.scales" and "<prefix>.biases".
    void addTo(SafetensorsWriter& writer, const std::string& prefix) const;
};
