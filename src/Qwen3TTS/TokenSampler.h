#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// How codes are drawn from the networks' logits. Removing a code sets its logit to -1e9, never
// shortens the vocabulary.
struct SamplingConfig {
    float temperature = 0.9f;  // 0 or less: the most likely code, no randomness
    int topK = 50;             // kept only when 0 < topK < vocabulary size; ties with the k-th all survive
    float topP = 1.0f;         // nucleus filtering only below 1
    float minP = 0.0f;         // carried, read by no sampler
    float repetitionPenalty = 1.05f;
    int maxTokens = 4096;      // frame budget; the generation loops cap it further
    float eosLogitBias = 0.0f;

    SamplingConfig() = default;
    SamplingConfig(float temperature, int topK, float topP, float repetitionPenalty, int maxTokens, float eosLogitBias)
        : temperature(temperature), topK(topK), topP(topP), repetitionPenalty(repetitionPenalty), maxTokens(maxTokens),
          eosLogitBias(eosLogitBias)
    {
    }

    static const SamplingConfig greedy;
    // The settings the code predictor is sampled with: the caller's temperature and top-k, the
    // rest fixed.
    static SamplingConfig forCodePredictor(const SamplingConfig& caller);

    bool operator==(const SamplingConfig&) const = default;
};

inline const SamplingConfig SamplingConfig::greedy{0.0f, 1, 1.0f, 1.05f, 4096, 0.0f};

// Codes lower ≤ c < upper are removed before a draw.
struct SuppressedRange {
    std::int32_t lower = 0;
    std::int32_t upper = 0;
};

// The talker's control and language ids: every code from 2048 up to the end of its 3072-code
// vocabulary (end-of-speech excepted), so nothing outside the decoder's codebooks can be drawn.
inline constexpr SuppressedRange kTalkerSuppressedRange{2048, 3072};

// A small seeded generator (xoshiro256**) so draws are reproducible per seed and independent of
// the standard library's distributions.
class SamplingRandom final {
public:
    explicit SamplingRandom(std::uint64_t seed);
    std::uint64_t next();
    double uniformOpen();  // in (0, 1)
    float gumbel();        // standard Gumbel noise, -log(-log(u))

private:
    std::uint64_t m_state[4];
};

// One code from one row of logits: suppression, repetition penalty over the distinct codes of
// `history`, temperature, top-k, top-p, end-of-speech restored (plus its bias), Gumbel-max.
std::int32_t sampleToken(std::span<const float> logits, const SamplingConfig& config, std::span<const std::int32_t> history,
                         std::optional<SuppressedRange> suppressed, std::optional<std::int32_t> eosId, SamplingRandom& random);

// One residual code: temperature, top-k and Gumbel-max only.
std::int32_t sampleCodeToken(std::span<const float> logits, const SamplingConfig& config, SamplingRandom& random);

// One code per row of `logits` (rows × vocabulary, row-major): as sampleToken without the
// repetition penalty; rows marked finished get `fillCode`.
std::vector<std::int32_t> sampleTokensBatch(std::span<const float> logits, std::int64_t rows, const SamplingConfig& config,
                                            const std::vector<bool>& finished, std::int32_t fillCode,
                                            std::optional<SuppressedRange> suppressed, std::optional<std::int32_t> eosId,
                                            SamplingRandom& random);
