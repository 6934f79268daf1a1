/*
 * Turns rows of logits into codes by editing a copy of the row and picking its maximum, with
 * Gumbel noise added unless the temperature is 0 or less. Removed codes stay in place with a very
 * low value, so an index is still the code itself. sampleToken() and sampleTokensBatch() share
 * drawFiltered(), while sampleCodeToken() runs a shorter chain. The caller's SamplingRandom
 * advances with each noise value, so the same seed gives the same codes only if the calls and
 * their inputs come in the same order.
 */
#include "Qwen3TTS/TokenSampler.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_set>

namespace {

constexpr float kRemoved = -1e9f;

// Among equal maxima the lowest index wins, so greedy picks are repeatable.
std::size_t argmax(std::span<const float> values)
{
    return static_cast<std::size_t>(std::max_element(values.begin(), values.end()) - values.begin());
}

void suppress(std::vector<float>& logits, std::optional<SuppressedRange> range, std::optional<std::int32_t> eosId)
{
    const auto v = static_cast<std::int64_t>(logits.size());
    // A range that does not fit is ignored as a whole, not clipped: 2048 to 3072 on a vocabulary
    // of 2048 removes nothing.
    if (!range || range->lower < 0 || range->lower >= range->upper || range->upper > v) return;
    for (std::int32_t c = range->lower; c < range->upper; ++c)
        if (!eosId || c != *eosId) logits[static_cast<std::size_t>(c)] = kRemoved;
}

// Keeps every logit at least as large as the k-th largest, so ties with it all survive.
void keepTopK(std::vector<float>& logits, int topK)
{
    const auto v = static_cast<std::int64_t>(logits.size());
    if (topK <= 0 || topK >= v) return;
    std::vector<float> sorted = logits;
    // In ascending order the k-th largest sits at v - topK. For {1, 4, 2, 5, 3} and topK 2 that is
    // index 3, the value 4, so 4 and 5 stay.
    std::nth_element(sorted.begin(), sorted.begin() + (v - topK), sorted.end());
    const float threshold = sorted[static_cast<std::size_t>(v - topK)];
    for (float& l : logits)
        if (l < threshold) l = kRemoved;
}

// Removes every code whose more probable predecessors already hold more than topP of the mass;
// the most probable code always stays.
void keepTopP(std::vector<float>& logits, float topP)
{
    if (topP >= 1.0f) return;
    std::vector<std::size_t> order(logits.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return logits[a] > logits[b]; });
    // Measuring from the largest logit makes the biggest exponential 1, so none overflows; removed
    // codes add practically 0.
    const float top = logits[order.front()];
    double sum = 0;
    for (float l : logits) sum += std::exp(static_cast<double>(l - top));
    double before = 0;
    for (std::size_t i : order) {
        const double p = std::exp(static_cast<double>(logits[i] - top)) / sum;
        // With shares 0.5, 0.3, 0.2 and topP 0.7, the mass before each is 0, 0.5 and 0.8: only the
        // third goes.
        if (before > topP) logits[i] = kRemoved;
        before += p;
    }
}

// Noise is drawn only for codes still in play: a removed code (-1e9) cannot beat a kept one, since
// Gumbel noise from 53-bit uniforms lies within −4 … 38. After top-k that is some 50 draws
// instead of the whole vocabulary, each two logarithms. When every code was removed, all draw.
std::size_t gumbelMax(std::span<const float> logits, SamplingRandom& random)
{
    const bool anyKept = std::any_of(logits.begin(), logits.end(), [](float l) { return l != kRemoved; });
    std::size_t best = 0;
    float bestValue = -INFINITY;
    for (std::size_t i = 0; i < logits.size(); ++i) {
        if (anyKept && logits[i] == kRemoved) continue;
        const float value = logits[i] + random.gumbel();
        if (value > bestValue) {
            bestValue = value;
            best = i;
        }
    }
    return best;
}

// Temperature, top-k, top-p, end-of-speech restored with its bias, Gumbel-max: the random part
// shared by the single and the batched talker sampler.
std::int32_t drawFiltered(std::vector<float>& logits, const SamplingConfig& config, std::optional<std::int32_t> eosId,
                          SamplingRandom& random)
{
    // This also moves suppressed logits off -1e9 (to about -1.11e9 at 0.9). Top-k sets them back
    // when its threshold is a code still in play, and gumbelMax() then skips them.
    for (float& l : logits) l /= config.temperature;
    const bool eosInRange = eosId && *eosId >= 0 && *eosId < static_cast<std::int64_t>(logits.size());
    // Read after the temperature but before the filters, so end-of-speech stays in the draw
    // whatever top-k and top-p remove, and the bias is not scaled: 1.8 at temperature 0.9 is 2.0,
    // and a bias of 0.5 makes it 2.5.
    const float eosLogit = eosInRange ? logits[static_cast<std::size_t>(*eosId)] : 0.0f;
    keepTopK(logits, config.topK);
    keepTopP(logits, config.topP);
    if (eosInRange) logits[static_cast<std::size_t>(*eosId)] = eosLogit + config.eosLogitBias;
    return static_cast<std::int32_t>(gumbelMax(logits, random));
}

// Advances x itself, so successive calls differ. The mixing is one-to-one, so the four state words
// of a SamplingRandom are distinct and never all zero, a state the generator could not leave.
std::uint64_t splitMix(std::uint64_t& x)
{
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// k must lie in 1 to 63; 0 would shift by 64, which is undefined.
std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

// sampleCodeToken() reads only the temperature and top-k of these.
SamplingConfig SamplingConfig::forCodePredictor(const SamplingConfig& caller)
{
    return SamplingConfig(caller.temperature, caller.topK, 1.0f, 1.05f, 4096, 0.0f);
}

SamplingRandom::SamplingRandom(std::uint64_t seed)
{
    for (std::uint64_t& s : m_state) s = splitMix(seed);
}

std::uint64_t SamplingRandom::next()
{
    // The result and t both need m_state[1] from before the update, and each XOR below builds on
    // the ones above it, so the order is part of the sequence a seed gives.
    const std::uint64_t result = rotl(m_state[1] * 5, 7) * 9;
    const std::uint64_t t = m_state[1] << 17;
    m_state[2] ^= m_state[0];
    m_state[3] ^= m_state[1];
    m_state[1] ^= m_state[2];
    m_state[0] ^= m_state[3];
    m_state[2] ^= t;
    m_state[3] = rotl(m_state[3], 45);
    return result;
}

double SamplingRandom::uniformOpen()
{
    // 53 random bits, shifted by half a step so neither 0 nor 1 can come out.
    return (static_cast<double>(next() >> 11) + 0.5) * 0x1.0p-53;
}

float SamplingRandom::gumbel() { return static_cast<float>(-std::log(-std::log(uniformOpen()))); }

std::int32_t sampleToken(std::span<const float> input, const SamplingConfig& config, std::span<const std::int32_t> history,
                         std::optional<SuppressedRange> suppressed, std::optional<std::int32_t> eosId, SamplingRandom& random)
{
    std::vector<float> logits(input.begin(), input.end());
    suppress(logits, suppressed, eosId);
    if (config.repetitionPenalty != 1.0f && !history.empty()) {
        std::unordered_set<std::int32_t> seen;
        for (std::int32_t code : history) {
            // A code is penalised once however often it occurs, and codes outside the vocabulary
            // are passed over.
            if (code < 0 || code >= static_cast<std::int64_t>(logits.size()) || !seen.insert(code).second) continue;
            float& l = logits[static_cast<std::size_t>(code)];
            // Both branches lower the logit for a penalty above 1: at 1.05, 2.1 becomes 2.0 and
            // -2.0 becomes -2.1. Dividing a negative one would raise it.
            l = l < 0 ? l * config.repetitionPenalty : l / config.repetitionPenalty;
        }
    }
    // Greedy picks still respect suppression and the penalty, but use neither the end-of-speech
    // bias nor the generator.
    if (config.temperature <= 0.0f) return static_cast<std::int32_t>(argmax(logits));
    return drawFiltered(logits, config, eosId, random);
}

std::int32_t sampleCodeToken(std::span<const float> input, const SamplingConfig& config, SamplingRandom& random)
{
    if (config.temperature <= 0.0f) return static_cast<std::int32_t>(argmax(input));
    std::vector<float> logits(input.begin(), input.end());
    for (float& l : logits) l /= config.temperature;
    keepTopK(logits, config.topK);
    return static_cast<std::int32_t>(gumbelMax(logits, random));
}

std::vector<std::int32_t> sampleTokensBatch(std::span<const float> input, std::int64_t rows, const SamplingConfig& config,
                                            const std::vector<bool>& finished, std::int32_t fillCode,
                                            std::optional<SuppressedRange> suppressed, std::optional<std::int32_t> eosId,
                                            SamplingRandom& random)
{
    std::vector<std::int32_t> codes;
    if (rows <= 0) return codes;
    // With 6144 values and 2 rows, v is 3072 and row 1 starts at index 3072.
    const std::size_t v = input.size() / static_cast<std::size_t>(rows);
    for (std::int64_t r = 0; r < rows; ++r) {
        std::vector<float> logits(input.begin() + static_cast<std::ptrdiff_t>(r * static_cast<std::int64_t>(v)),
                                  input.begin() + static_cast<std::ptrdiff_t>((r + 1) * static_cast<std::int64_t>(v)));
        suppress(logits, suppressed, eosId);
        std::int32_t code = config.temperature <= 0.0f ? static_cast<std::int32_t>(argmax(logits))
                                                       : drawFiltered(logits, config, eosId, random);
        // A finished row is drawn first and then overwritten, so it still advances the generator.
        // Rows beyond the end of `finished` count as unfinished.
        if (static_cast<std::size_t>(r) < finished.size() && finished[static_cast<std::size_t>(r)]) code = fillCode;
        codes.push_back(code);
    }
    return codes;
}
