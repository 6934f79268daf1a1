/*
 * Checks that repacking MLX-style quantised weights for ggml loses nothing. Each case builds a
 * fixture from a fixed seed, repacks it, compares the chosen type and size, then has ggml expand
 * the result and compares that with the fixture's own expansion. The table covers both outcomes:
 * Q4_1 where ggml's blocks can hold the codes and scales exactly, and plain F32 where they can't.
 */
#include "MlxQuantizedFixture.h"
#include "modelsupport/WeightRepack.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct RepackCase {
    const char* name;
    std::int64_t rows, cols;
    int groupSize, bits;
    const char* scaleDType;
    float scaleMagnitude;
    ggml_type expected;
};

class WeightRepackTest : public testing::TestWithParam<RepackCase> {};

// What ggml computes from the repacked data when it dequantises it.
std::vector<float> ggmlDequantised(const RepackedWeight& repacked, std::int64_t count)
{
    std::vector<float> values(static_cast<std::size_t>(count));
    // ggml's type traits have no to_float for F32, so that data is copied as it is.
    if (repacked.type == GGML_TYPE_F32) std::memcpy(values.data(), repacked.data.data(), values.size() * 4);
    else ggml_get_type_traits(repacked.type)->to_float(repacked.data.data(), values.data(), count);
    return values;
}

TEST_P(WeightRepackTest, DequantisesToExactlyTheMlxFormula)
{
    const RepackCase& c = GetParam();
    const auto fixture = MlxQuantizedFixture::random(c.rows, c.cols, c.groupSize, c.bits, c.scaleDType, 1234, c.scaleMagnitude);
    const std::vector<std::byte> words(reinterpret_cast<const std::byte*>(fixture.words.data()),
                                       reinterpret_cast<const std::byte*>(fixture.words.data() + fixture.words.size()));

    const RepackedWeight repacked = repackAffineQuantized({c.rows, c.cols, c.groupSize, c.bits, words.data(), fixture.scales, fixture.biases});

    EXPECT_EQ(repacked.type, c.expected);
    // A Q4_1 block packs 32 elements into 20 bytes, so a row of 256 takes 160 bytes and the five
    // rows of the first case 800.
    EXPECT_EQ(repacked.data.size(), ggml_row_size(repacked.type, c.cols) * static_cast<std::size_t>(c.rows));
    const std::vector<float> actual = ggmlDequantised(repacked, c.rows * c.cols);
    const std::vector<float> expected = fixture.dequantised();
    std::int64_t mismatches = 0;
    // Compares bit patterns, so 0 and -0 count as different. The increment runs for each mismatch,
    // but only the first three are printed.
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (std::memcmp(&actual[i], &expected[i], 4) != 0 && mismatches++ < 3)
            ADD_FAILURE() << "element " << i << ": " << actual[i] << " instead of " << expected[i];
    EXPECT_EQ(mismatches, 0);
}

// Groups of 64 or 128 repeat their scale over 2 or 4 blocks of 32, but a group of 16 would need
// two scales in one block. Q4_1 codes are 4 bits wide, and the 2-bit and 8-bit cases expect F32.
INSTANTIATE_TEST_SUITE_P(
    Layouts, WeightRepackTest,
    testing::Values(
        RepackCase{"bf16Group64", 5, 256, 64, 4, "BF16", 0.02f, GGML_TYPE_Q4_1},
        RepackCase{"f16Group32", 3, 96, 32, 4, "F16", 0.02f, GGML_TYPE_Q4_1},
        RepackCase{"bf16Group128", 2, 256, 128, 4, "BF16", 0.5f, GGML_TYPE_Q4_1},
        // Full-precision scales rarely survive fp16: the matrix must be dequantised instead.
        RepackCase{"f32Scales", 4, 128, 64, 4, "F32", 0.02f, GGML_TYPE_F32},
        // bf16 scales this small fall into fp16's subnormal range and lose bits.
        RepackCase{"tinyBf16Scales", 4, 128, 64, 4, "BF16", 1e-6f, GGML_TYPE_F32},
        // bf16 scales beyond fp16's range.
        RepackCase{"hugeBf16Scales", 2, 128, 64, 4, "BF16", 1e6f, GGML_TYPE_F32},
        RepackCase{"group16", 2, 64, 16, 4, "BF16", 0.02f, GGML_TYPE_F32},
        RepackCase{"twoBits", 3, 128, 64, 2, "BF16", 0.02f, GGML_TYPE_F32},
        RepackCase{"eightBits", 3, 128, 32, 8, "F16", 0.02f, GGML_TYPE_F32}),
    [](const testing::TestParamInfo<RepackCase>& info) { return std::string(info.param.name); });

}  // namespace
