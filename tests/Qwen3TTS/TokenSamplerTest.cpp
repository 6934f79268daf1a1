/*
 * Checks how the token sampler turns logits into a token, through suppression, repetition penalty,
 * top-k, top-p, temperature and the special treatment of end-of-speech. Greedy cases have one
 * exact answer. Sampled cases draw many times from a seeded generator and compare the set of
 * tokens seen with the set allowed, and one test compares frequencies with the softmax.
 */
#include "Qwen3TTS/TokenSampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace {

// Collects the distinct tokens of many draws from one generator. `draws` has to be large enough
// for the least likely allowed token to turn up, or an equality check on the set fails.
std::set<std::int32_t> drawn(std::span<const float> logits, const SamplingConfig& config, int draws, std::optional<std::int32_t> eos = {},
                             std::optional<SuppressedRange> range = {})
{
    SamplingRandom random(99);
    std::set<std::int32_t> seen;
    for (int i = 0; i < draws; ++i) seen.insert(sampleToken(logits, config, {}, range, eos, random));
    return seen;
}

// The defaults are neutral: a penalty of 1 leaves logits as they are and a bias of 0 adds nothing.
SamplingConfig config(float temperature, int topK, float topP, float penalty = 1.0f, float eosBias = 0.0f)
{
    return SamplingConfig(temperature, topK, topP, penalty, 4096, eosBias);
}

TEST(TokenSamplerTest, ConfigurationPresets)
{
    const SamplingConfig defaults;
    EXPECT_EQ(defaults, SamplingConfig(0.9f, 50, 1.0f, 1.05f, 4096, 0.0f));
    EXPECT_EQ(SamplingConfig::greedy, SamplingConfig(0.0f, 1, 1.0f, 1.05f, 4096, 0.0f));
    SamplingConfig caller(0.7f, 20, 0.5f, 1.3f, 100, 2.0f);
    caller.minP = 0.3f;
    // Temperature and top-k are taken from the caller; the other arguments return to 1.0, 1.05,
    // 4096 and 0.
    EXPECT_EQ(SamplingConfig::forCodePredictor(caller), SamplingConfig(0.7f, 20, 1.0f, 1.05f, 4096, 0.0f));
}

TEST(TokenSamplerTest, TemperatureZeroIsTheArgmaxOfSuppressedAndPenalisedLogits)
{
    SamplingRandom random(1);
    const std::vector<float> logits = {1.0f, 2.1f, 2.05f, -3.0f, 5.0f};
    struct Case {
        const char* what;
        std::vector<std::int32_t> history;
        std::optional<SuppressedRange> range;
        float penalty;
        float eosBias;
        std::int32_t expected;
    };
    // Ranges exclude their end, so {4, 5} suppresses code 4 alone. End-of-speech is code 0 in
    // these calls: if the bias of 100 counted at temperature 0, its logit of 1 would become 101
    // and win.
    const Case cases[] = {
        {"plain argmax", {}, {}, 1.0f, 0.0f, 4},
        {"suppressed top", {}, SuppressedRange{4, 5}, 1.0f, 0.0f, 1},
        // 2.1 / 1.05 = 2.0 falls below 2.05.
        {"penalised top after suppression", {1, 1, 1}, SuppressedRange{4, 5}, 1.05f, 0.0f, 2},
        {"bias is ignored", {}, SuppressedRange{4, 5}, 1.0f, 100.0f, 1},
        {"range past the vocabulary suppresses nothing", {}, SuppressedRange{4, 6}, 1.0f, 0.0f, 4},
        {"history outside the vocabulary", {-1, 9}, {}, 1.05f, 0.0f, 4},
    };
    for (const Case& c : cases) {
        // Repeating with the same generator shows that the greedy result does not depend on the
        // generator's state.
        for (int repeat = 0; repeat < 3; ++repeat)
            EXPECT_EQ(sampleToken(logits, config(0.0f, 50, 1.0f, c.penalty, c.eosBias), c.history, c.range, 0, random), c.expected) << c.what;
    }
    // A negative temperature is treated like 0.
    EXPECT_EQ(sampleCodeToken(logits, config(-1.0f, 1, 1.0f), random), 4);
}

TEST(TokenSamplerTest, PenaltyDividesPositiveAndMultipliesNegativeLogitsOnce)
{
    // Two codes remain; the penalty decides which wins at temperature 0.
    SamplingRandom random(1);
    struct Case {
        std::vector<float> logits;
        std::vector<std::int32_t> history;
        std::int32_t expected;
    };
    // The third case tells one division from several: 2.1 / 1.05 = 2.0 stays above 1.95, while a
    // second division would give 1.905 and lose. In the last, dividing -2.0 would raise it to
    // -1.905 and favour the repeated code, so negative logits are multiplied.
    const Case cases[] = {
        {{2.1f, 2.01f}, {0}, 1},            // 2.1 → 2.0
        {{2.1f, 2.01f}, {0, 0, 0, 0, 0}, 1},  // once, however often: 2.0, still above 1.9
        {{2.1f, 1.95f}, {0, 0, 0, 0, 0}, 0},
        {{-2.0f, -2.05f}, {0}, 1},          // -2.0 → -2.1
    };
    for (const Case& c : cases) EXPECT_EQ(sampleToken(c.logits, config(0.0f, 0, 1.0f, 1.05f), c.history, {}, {}, random), c.expected);
}

TEST(TokenSamplerTest, TopKKeepsTiesAndIgnoresOutOfRangeK)
{
    const std::vector<float> logits = {3.0f, 1.0f, 3.0f, 2.0f, 3.0f, 0.0f};
    // The second largest logit is 3.0, and all three codes that reach it stay.
    EXPECT_EQ(drawn(logits, config(1.0f, 2, 1.0f), 400), (std::set<std::int32_t>{0, 2, 4}));
    // The fourth largest is 2.0, which adds code 3.
    EXPECT_EQ(drawn(logits, config(1.0f, 4, 1.0f), 800), (std::set<std::int32_t>{0, 2, 3, 4}));
    // Zero, negative and too large values of k leave all six codes in play. The rarest has a
    // chance of about 1.4 %, some 28 of 2000 draws.
    for (int k : {0, -3, 6, 100}) EXPECT_EQ(drawn(logits, config(1.0f, k, 1.0f), 2000).size(), 6u) << k;
    SamplingRandom random(5);
    std::set<std::int32_t> codes;
    for (int i = 0; i < 400; ++i) codes.insert(sampleCodeToken(logits, config(1.0f, 1, 1.0f), random));
    EXPECT_EQ(codes, (std::set<std::int32_t>{0, 2, 4}));
}

TEST(TokenSamplerTest, TinyTopPKeepsTheTopCodeAndEndOfSpeech)
{
    const std::vector<float> logits = {1.0f, 4.0f, 2.0f, 0.5f, 3.9f};
    EXPECT_EQ(drawn(logits, config(1.0f, 0, 1e-6f), 300), (std::set<std::int32_t>{1}));
    // End-of-speech, code 3, stays in although top-p alone would drop it. With logits 0.5 against
    // 4.0 it comes up in about 3 % of the draws, hence 2000 of them.
    EXPECT_EQ(drawn(logits, config(1.0f, 0, 1e-6f), 2000, 3), (std::set<std::int32_t>{1, 3}));
    // End-of-speech escapes top-k too, and carries its bias.
    EXPECT_EQ(drawn(logits, config(1.0f, 1, 1.0f), 2000, 3), (std::set<std::int32_t>{1, 3}));
    // The bias lifts code 3 from 0.5 to 50.5, far above the 4.0 of code 1.
    EXPECT_EQ(drawn(logits, config(1.0f, 1, 1.0f, 1.0f, 50.0f), 300, 3), (std::set<std::int32_t>{3}));
    // topP of 1 or more filters nothing.
    EXPECT_EQ(drawn(logits, config(1.0f, 0, 1.0f), 3000).size(), 5u);
    EXPECT_EQ(drawn(logits, config(1.0f, 0, 1.5f), 3000).size(), 5u);
    // minP is carried and read by nobody.
    SamplingConfig withMinP = config(1.0f, 0, 1e-6f);
    withMinP.minP = 0.9f;
    EXPECT_EQ(drawn(logits, withMinP, 300), (std::set<std::int32_t>{1}));
}

TEST(TokenSamplerTest, TalkerRangeSuppressesEveryControlIdButEndOfSpeech)
{
    // Control and language ids carry the largest logits, 3071 the very largest.
    std::vector<float> logits(3072, 0.0f);
    // Code 2150, passed below as end-of-speech, gets 20 as well. Without suppression 3071 would
    // win nearly every draw.
    for (int c = 2048; c < 3072; ++c) logits[static_cast<std::size_t>(c)] = 20.0f;
    logits[3071] = 30.0f;
    const auto codes = drawn(logits, config(1.0f, 0, 1.0f), 3000, 2150, kTalkerSuppressedRange);
    EXPECT_TRUE(codes.contains(2150));
    for (std::int32_t code : codes) EXPECT_TRUE(code < 2048 || code == 2150) << code;
    SamplingRandom random(3);
    EXPECT_EQ(sampleToken(logits, config(0.0f, 0, 1.0f), {}, kTalkerSuppressedRange, 2150, random), 2150);
}

TEST(TokenSamplerTest, SeededGumbelMaxDrawsFollowTheSoftmax)
{
    const std::vector<float> logits = {0.0f, 1.0f, 2.0f, -1.0f};
    const float temperature = 0.8f;
    double sum = 0;
    std::vector<double> expected;
    // The expected shares are the softmax of logit / temperature, computed in double precision.
    for (float l : logits) sum += std::exp(l / temperature);
    for (float l : logits) expected.push_back(std::exp(l / temperature) / sum);

    const int draws = 200000;
    std::map<std::int32_t, int> counts;
    SamplingRandom random(2024);
    for (int i = 0; i < draws; ++i) ++counts[sampleToken(logits, config(temperature, 0, 1.0f), {}, {}, {}, random)];
    for (std::size_t c = 0; c < logits.size(); ++c) {
        const double p = expected[c];
        // Standard deviation of an observed share over this many draws. For p = 0.5 it is about
        // 0.0011, so the tolerance of five deviations is about 0.0056.
        const double sigma = std::sqrt(p * (1 - p) / draws);
        EXPECT_NEAR(counts[static_cast<std::int32_t>(c)] / static_cast<double>(draws), p, 5 * sigma) << c;
    }

    // The same seed gives the same draws.
    SamplingRandom a(7), b(7);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(sampleCodeToken(logits, config(1.0f, 0, 1.0f), a), sampleCodeToken(logits, config(1.0f, 0, 1.0f), b));
}

// The 12 logits are three rows of 4 codes. The fill 2148 lies outside those 4 codes, so it cannot
// have been sampled.
TEST(TokenSamplerTest, BatchRowsSampleIndependentlyAndFinishedRowsGetTheFill)
{
    // Row 0 prefers code 1, row 1 code 2; row 2 is finished.
    const std::vector<float> logits = {0.0f, 9.0f, 0.0f, 0.0f, 0.0f, 0.0f, 9.0f, 0.0f, 0.0f, 9.0f, 0.0f, 0.0f};
    SamplingRandom random(4);
    const auto greedy = sampleTokensBatch(logits, 3, config(0.0f, 0, 1.0f), {false, false, true}, 2148, {}, {}, random);
    EXPECT_EQ(greedy, (std::vector<std::int32_t>{1, 2, 2148}));
    // With code 1 suppressed, row 0 has codes 0, 2 and 3 level at 0, so any of them is right. Row
    // 1 keeps its 9.0 on code 2; end-of-speech, code 3, has a chance of roughly 1 in 8000 there.
    const auto sampled = sampleTokensBatch(logits, 3, config(1.0f, 1, 1.0f), {false, false, true}, 0, SuppressedRange{1, 2}, 3, random);
    // Row 0's best is suppressed: top-1 leaves its ties and end-of-speech, never code 1.
    EXPECT_NE(sampled[0], 1);
    EXPECT_EQ(sampled[1], 2);
    EXPECT_EQ(sampled[2], 0);
}

}  // namespace
