/*
 * Makes random matrices in MLX's packed affine form and works out the float values they stand for,
 * so tests can compare a layer with a plain reference. One seeded generator fills the packed words
 * first and then a scale and bias per group. The packed data and its float reading share the same
 * row-major indexing, which needs a column count divisible by both the group size and the values
 * per word.
 */
#include "MlxQuantizedFixture.h"

#include "SafetensorsWriter.h"

#include <ggml.h>

#include <random>

namespace {

// Passes a value through the storage type and back, so the reference uses what a reader of the
// file would get. Other dtype names leave it as it is.
float rounded(float value, const std::string& dtype)
{
    if (dtype == "BF16") return fromBF16(toBF16(value));
    if (dtype == "F16") return ggml_fp16_to_fp32(ggml_fp32_to_fp16(value));
    return value;
}

}  // namespace

MlxQuantizedFixture MlxQuantizedFixture::random(std::int64_t rows, std::int64_t cols, int groupSize, int bits,
                                                const std::string& scaleDType, std::uint32_t seed, float scaleMagnitude)
{
    MlxQuantizedFixture f;
    f.rows = rows;
    f.cols = cols;
    f.groupSize = groupSize;
    f.bits = bits;
    f.scaleDType = scaleDType;
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::uint32_t> word;
    const int perWord = 32 / bits;
    f.words.resize(static_cast<std::size_t>(rows * cols / perWord));
    for (auto& w : f.words) w = word(rng);
    // With 6 bits, 5 values take 30 bits and the mask is 0x3FFFFFFF. The guard also avoids a shift
    // by 32, which is undefined.
    if (perWord * bits < 32)  // MLX leaves the spare high bits of a word zero
        for (auto& w : f.words) w &= (1u << (perWord * bits)) - 1u;
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const std::size_t groups = static_cast<std::size_t>(rows * cols / groupSize);
    for (std::size_t g = 0; g < groups; ++g) {
        // As MLX's quantiser makes them: the bias is the group's low end, about -8 scales.
        const float scale = scaleMagnitude * (0.75f + 0.25f * unit(rng));
        f.scales.push_back(rounded(scale, scaleDType));
        f.biases.push_back(rounded(-scale * (7.0f + unit(rng)), scaleDType));
    }
    return f;
}

std::uint32_t MlxQuantizedFixture::quantAt(std::int64_t row, std::int64_t col) const
{
    const int perWord = 32 / bits;
    const std::uint32_t word = words[static_cast<std::size_t>(row * (cols / perWord) + col / perWord)];
    const std::uint32_t mask = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
    // The lowest bits hold the first column: at 4 bits, column 10 is in word 1, shifted by 8.
    return (word >> (bits * (col % perWord))) & mask;
}

std::vector<float> MlxQuantizedFixture::dequantised() const
{
    std::vector<float> values(static_cast<std::size_t>(rows * cols));
    for (std::int64_t r = 0; r < rows; ++r)
        for (std::int64_t c = 0; c < cols; ++c) {
            const std::size_t g = static_cast<std::size_t>(r * (cols / groupSize) + c / groupSize);
            values[static_cast<std::size_t>(r * cols + c)] = scales[g] * static_cast<float>(quantAt(r, c)) + biases[g];
        }
    return values;
}

void MlxQuantizedFixture::addTo(SafetensorsWriter& writer, const std::string& prefix) const
{
    // The width counts words, not elements: 1024 columns at 4 bits give 128.
    writer.addU32(prefix + ".weight", {rows, cols / (32 / bits)}, words);
    const std::vector<std::int64_t> groupShape{rows, cols / groupSize};
    if (scaleDType == "BF16") {
        writer.addBF16(prefix + ".scales", groupShape, scales);
        writer.addBF16(prefix + ".biases", groupShape, biases);
    } else if (scaleDType == "F16") {
        writer.addF16(prefix + ".scales", groupShape, scales);
        writer.addF16(prefix + ".biases", groupShape, biases);
    } else {
        writer.addF32(prefix + ".scales", groupShape, scales);
        writer.addF32(prefix + ".biases", groupShape, biases);
    }
}
