/*
 * Checks the conversion of captured audio to 16 kHz mono float samples and the level reported with
 * it. Typed samples are turned into raw bytes and fed to a converter created for one rate, channel
 * count and sample format. The tests cover unchanged pass-through, stereo integer input and
 * resampling, where the filter holds samples back between calls. The expected level is 1.5 times
 * the root mean square, clipped at 1.
 */
#include "platform/audio/AudioConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

using Format = AudioConverter::SampleFormat;

namespace {

template <typename T>
std::vector<std::byte> bytesOf(const std::vector<T>& values)
{
    std::vector<std::byte> bytes(values.size() * sizeof(T));
    // Copies the object representation, so T has to be trivially copyable.
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

std::vector<float> sine(int rate, int frames, double hz, float amplitude)
{
    std::vector<float> samples(static_cast<std::size_t>(frames));
    // The product starts with a double, so dividing by the integer rate doesn't truncate.
    for (int i = 0; i < frames; ++i) samples[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / rate));
    return samples;
}

}  // namespace

struct LevelCase {
    const char* name;
    std::vector<float> samples;
    float level;
    friend void PrintTo(const LevelCase& c, std::ostream* out) { *out << c.name; }
};

class AudioLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(AudioLevel, IsScaledRootMeanSquareClippedAtOne)
{
    EXPECT_NEAR(AudioConverter::level(GetParam().samples), GetParam().level, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Buffers, AudioLevel,
    ::testing::Values(LevelCase{"empty", {}, 0.0f}, LevelCase{"silence", std::vector<float>(512, 0.0f), 0.0f},
                      LevelCase{"fullScaleSquare", {1, -1, 1, -1}, 1.0f}, LevelCase{"halfScaleSquare", {0.5f, -0.5f, 0.5f, -0.5f}, 0.75f},
                      LevelCase{"quiet", {0.1f, -0.1f}, 0.15f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AudioConverterTest, UnusableFormatsMakeNoConverter)
{
    EXPECT_EQ(AudioConverter::create(0, 1, Format::Float), nullptr);
    EXPECT_EQ(AudioConverter::create(48000, 0, Format::Float), nullptr);
}

TEST(AudioConverterTest, SixteenKilohertzMonoFloatPassesThroughUnchanged)
{
    auto converter = AudioConverter::create(16000, 1, Format::Float);
    ASSERT_NE(converter, nullptr);
    EXPECT_TRUE(converter->isPassThrough());
    const std::vector<float> input = sine(16000, 4096, 440, 0.5f);
    const auto converted = converter->convert(bytesOf(input));
    EXPECT_EQ(converted.samples, input);
    // A sine's root mean square is its amplitude over the square root of 2, so about 0.53 is
    // expected here. The tolerance is needed because 4096 frames hold 112.64 periods, not a whole
    // number.
    EXPECT_NEAR(converted.level, 1.5f * 0.5f / std::sqrt(2.0f), 1e-3);
}

// The first channel holds -1 and 0.5, whose level of about 1.19 is clipped to 1. Measuring the
// mixed samples instead would give 0.75, so the two can be told apart.
TEST(AudioConverterTest, StereoInt16IsScaledAndMixedDown)
{
    auto converter = AudioConverter::create(16000, 2, Format::Int16);
    ASSERT_NE(converter, nullptr);
    EXPECT_FALSE(converter->isPassThrough());
    // Left full scale negative, right silent; a trailing half frame is ignored.
    std::vector<std::int16_t> frames = {-32768, 0, 16384, 16384, 0};
    const auto converted = converter->convert(bytesOf(frames));
    ASSERT_EQ(converted.samples.size(), 2u);
    // Int16 is divided by 32768 and the channels are averaged: (-1 + 0) / 2 = -0.5, then (0.5 +
    // 0.5) / 2 = 0.5.
    EXPECT_FLOAT_EQ(converted.samples[0], -0.5f);
    EXPECT_FLOAT_EQ(converted.samples[1], 0.5f);
    // The level reads the first channel only, as captured.
    EXPECT_NEAR(converted.level, std::min(1.0f, 1.5f * std::sqrt((1.0f + 0.25f) / 2)), 1e-6);
}

TEST(AudioConverterTest, ResamplesFortyEightKilohertzToSixteen)
{
    auto converter = AudioConverter::create(48000, 1, Format::Float);
    ASSERT_NE(converter, nullptr);
    const std::vector<float> tone = sine(48000, 48000, 440, 0.5f);
    std::vector<float> output;
    // One converter takes all the pieces in order. 48000 frames hold eleven buffers of 4096, and
    // the last 2944 frames are not fed.
    for (std::size_t at = 0; at + 4096 <= tone.size(); at += 4096) {
        std::vector<float> piece(tone.begin() + static_cast<long>(at), tone.begin() + static_cast<long>(at + 4096));
        const auto converted = converter->convert(bytesOf(piece));
        // Must hold from the first buffer on, even while the filter is still holding back output.
        EXPECT_NEAR(converted.level, 1.5f * 0.5f / std::sqrt(2.0f), 0.01);
        output.insert(output.end(), converted.samples.begin(), converted.samples.end());
    }
    // Eleven whole buffers, less what the filter still holds back (its delay, some 26 ms).
    const double expected = 11 * 4096 / 3.0;
    // 45056 frames become about 15018.7 samples. One extra allows for rounding, and 800 fewer is
    // 50 ms at 16 kHz, well above the filter's delay.
    EXPECT_LE(static_cast<double>(output.size()), expected + 1);
    EXPECT_GE(static_cast<double>(output.size()), expected - 800);
    // Still a 440 Hz tone of the same strength once the filter has settled.
    std::vector<float> settled(output.begin() + 1000, output.end());
    EXPECT_NEAR(AudioConverter::level(settled), 1.5f * 0.5f / std::sqrt(2.0f), 0.01);
    const std::vector<float> reference = sine(16000, static_cast<int>(output.size()), 440, 0.5f);
    int crossings = 0, referenceCrossings = 0;
    // Starts at 1001 so that the first pair compared begins at sample 1000, past the settling
    // part. Counting sign changes compares pitch without needing equal phase; the filter's delay
    // can shift a crossing over either end, hence the tolerance of 2.
    for (std::size_t i = 1001; i < output.size(); ++i) {
        crossings += (output[i - 1] < 0) != (output[i] < 0);
        referenceCrossings += (reference[i - 1] < 0) != (reference[i] < 0);
    }
    EXPECT_NEAR(crossings, referenceCrossings, 2);
}
