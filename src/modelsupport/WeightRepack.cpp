/*
 * Converts checkpoint weights into layouts ggml reads. A quantized matrix is first tested for a
 * lossless fit in Q4_1: if it fits, its integers are regrouped into blocks without being decoded,
 * otherwise every element is expanded to a float. Plain floating-point arrays take a separate path
 * that only widens them. Source bytes are read through memcpy throughout, since they may be
 * unaligned.
 */
#include "modelsupport/WeightRepack.h"

#include <cstring>

namespace {

// ggml's block_q4_1 for 32 values: fp16 d and m, then 16 bytes holding value j in the low
// nibble and value j + 16 in the high nibble of byte j.
constexpr int kQ41Block = 32;
// 2 × 2 + 16 = 20 bytes for each 32 values.
constexpr std::size_t kQ41BlockBytes = 2 * sizeof(ggml_fp16_t) + kQ41Block / 2;

std::uint32_t wordAt(const std::byte* words, std::int64_t index)
{
    std::uint32_t w = 0;
    std::memcpy(&w, words + index * 4, 4);  // the checkpoint and the machine are little-endian
    return w;
}

// The stored integer of element `col` of a row whose words start at `rowWords`.
std::uint32_t quantAt(const std::byte* rowWords, std::int64_t col, int bits)
{
    const int perWord = 32 / bits;
    // Shifting a 32-bit value by 32 is undefined, so full-width integers get their mask spelled
    // out.
    const std::uint32_t mask = bits == 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u);
    // With 4 bits, column 10 lies in word 1 (10 / 8) at bit 8 (4 × 2).
    return (wordAt(rowWords, col / perWord) >> (bits * (col % perWord))) & mask;
}

// True when the value survives the round trip unchanged. NaN compares unequal to itself, and a
// finite value too large for fp16 comes back infinite, so both are rejected.
bool fitsFp16(float value)
{
    return ggml_fp16_to_fp32(ggml_fp32_to_fp16(value)) == value;
}

bool canRepackQ41(const AffineQuantizedMatrix& m)
{
    // A block has room for one scale and one bias, so it must not straddle two groups. Whole-block
    // groups also make cols a multiple of 32.
    if (m.bits != 4 || m.groupSize % kQ41Block != 0) return false;
    // The tensor has a single type, so one inexact scale or bias sends the whole matrix to F32.
    for (std::size_t i = 0; i < m.scales.size(); ++i)
        if (!fitsFp16(m.scales[i]) || !fitsFp16(m.biases[i])) return false;
    return true;
}

RepackedWeight dequantised(const AffineQuantizedMatrix& m)
{
    RepackedWeight out{GGML_TYPE_F32, std::vector<std::uint8_t>(static_cast<std::size_t>(m.rows * m.cols) * sizeof(float))};
    auto* values = reinterpret_cast<float*>(out.data.data());
    const std::int64_t wordsPerRow = m.cols / (32 / m.bits);
    const std::int64_t groupsPerRow = m.cols / m.groupSize;
    for (std::int64_t r = 0; r < m.rows; ++r) {
        const std::byte* rowWords = m.words + r * wordsPerRow * 4;
        for (std::int64_t c = 0; c < m.cols; ++c) {
            // Groups are numbered row by row: with 128 columns and groups of 64, row 2, column 70
            // uses group 2 × 2 + 1 = 5.
            const std::int64_t g = r * groupsPerRow + c / m.groupSize;
            values[r * m.cols + c] = m.scales[g] * static_cast<float>(quantAt(rowWords, c, m.bits)) + m.biases[g];
        }
    }
    return out;
}

RepackedWeight repackedQ41(const AffineQuantizedMatrix& m)
{
    const std::int64_t blocksPerRow = m.cols / kQ41Block;
    const std::int64_t wordsPerRow = m.cols / 8;
    const std::int64_t groupsPerRow = m.cols / m.groupSize;
    RepackedWeight out{GGML_TYPE_Q4_1, std::vector<std::uint8_t>(static_cast<std::size_t>(m.rows * blocksPerRow) * kQ41BlockBytes)};
    std::uint8_t* block = out.data.data();
    for (std::int64_t r = 0; r < m.rows; ++r) {
        const std::byte* rowWords = m.words + r * wordsPerRow * 4;
        // The output pointer runs on across rows, as blocks are stored without padding between
        // them.
        for (std::int64_t b = 0; b < blocksPerRow; ++b, block += kQ41BlockBytes) {
            // Neighbouring blocks can share a group: with groups of 64, blocks 2 and 3 both fall
            // in the row's group 1.
            const std::int64_t g = r * groupsPerRow + b * kQ41Block / m.groupSize;
            const ggml_fp16_t d = ggml_fp32_to_fp16(m.scales[g]);
            const ggml_fp16_t min = ggml_fp32_to_fp16(m.biases[g]);
            std::memcpy(block, &d, sizeof d);
            std::memcpy(block + sizeof d, &min, sizeof min);
            std::uint8_t* qs = block + 2 * sizeof(ggml_fp16_t);
            // A 32-block is four whole words: eight nibbles each, lowest first.
            std::uint8_t q[kQ41Block];
            for (int w = 0; w < 4; ++w) {
                const std::uint32_t word = wordAt(rowWords, b * 4 + w);
                for (int k = 0; k < 8; ++k) q[w * 8 + k] = static_cast<std::uint8_t>((word >> (4 * k)) & 0xF);
            }
            // Values 16 apart share a byte: q[0] = 3 and q[16] = 10 give 0xA3.
            for (int j = 0; j < kQ41Block / 2; ++j) qs[j] = static_cast<std::uint8_t>(q[j] | (q[j + 16] << 4));
        }
    }
    return out;
}

}  // namespace

RepackedWeight repackAffineQuantized(const AffineQuantizedMatrix& matrix)
{
    return canRepackQ41(matrix) ? repackedQ41(matrix) : dequantised(matrix);
}

std::vector<float> float32Values(const WeightArray& array)
{
    const auto count = static_cast<std::size_t>(array.elementCount());
    std::vector<float> values(count);
    switch (array.dtype) {
    case SafetensorsDType::F32:
        std::memcpy(values.data(), array.data, count * sizeof(float));
        break;
    case SafetensorsDType::F16:
        for (std::size_t i = 0; i < count; ++i) {
            ggml_fp16_t h;
            std::memcpy(&h, array.data + 2 * i, 2);
            values[i] = ggml_fp16_to_fp32(h);
        }
        break;
    case SafetensorsDType::BF16:
        for (std::size_t i = 0; i < count; ++i) {
            std::uint16_t h;
            std::memcpy(&h, array.data + 2 * i, 2);
            // BF16 is the upper half of an F32, so widening only appends zero bits: 0x3F80 becomes
            // 0x3F800000, which is 1.0.
            const std::uint32_t bits = static_cast<std::uint32_t>(h) << 16;
            std::memcpy(&values[i], &bits, 4);
        }
        break;
    default:
        // Drops the zeros allocated above so they cannot pass for weights. An array with no
        // elements also gives an empty result.
        values.clear();
    }
    return values;
}
