/*
 * Computes hidden states and logits for two causal transformer stacks, the talker and the code
 * predictor, directly from checkpoint tensors, and measures how far another result lies from them.
 * Sequences are flat vectors stored step by step, so value e of step t sits at t · width + e. The
 * embedding functions build such inputs, runLayers carries them through whichever stack is
 * described to it, and its callers apply the final norm and output heads. Fault flags given at
 * construction switch the rotary pairing and the key/value head mapping to a different rule.
 */
#include "ReferenceTransformer.h"

#include <cmath>
#include <cstdio>

namespace {

// The pattern needs exactly one %d, which is why the index is narrowed to int:
// "talker.model.layers.%d" with 3 gives "talker.model.layers.3". Names longer than 127 characters
// would be cut.
std::string layerName(const std::string& pattern, std::int64_t i)
{
    char name[128];
    std::snprintf(name, sizeof name, pattern.c_str(), static_cast<int>(i));
    return name;
}

// For a very negative input the exponential becomes infinite and the quotient goes to zero, so the
// result stays finite.
double silu(double a) { return a / (1.0 + std::exp(-a)); }

}  // namespace

ReferenceTransformer::ReferenceTransformer(const SpeechModelCheckpoint& checkpoint, Faults faults)
    : m_checkpoint(checkpoint), m_faults(faults)
{
}

// Applies the same matrix to each of n rows, taking both widths from the weight's shape. x must
// hold n rows of the input width.
std::vector<double> ReferenceTransformer::linear(const std::string& name, const std::vector<double>& x, std::int64_t n) const
{
    const auto& w = m_checkpoint.values.at(name + ".weight");
    const std::int64_t out = w.shape[0], in = w.shape[1];
    // The bias is optional, and a layer without one starts its sums at zero.
    const auto bias = m_checkpoint.values.find(name + ".bias");
    std::vector<double> y(static_cast<std::size_t>(n * out));
    for (std::int64_t t = 0; t < n; ++t)
        for (std::int64_t o = 0; o < out; ++o) {
            double sum = bias != m_checkpoint.values.end() ? bias->second.values[static_cast<std::size_t>(o)] : 0.0;
            for (std::int64_t i = 0; i < in; ++i)
                sum += static_cast<double>(w.values[static_cast<std::size_t>(o * in + i)]) * x[static_cast<std::size_t>(t * in + i)];
            y[static_cast<std::size_t>(t * out + o)] = sum;
        }
    return y;
}

// Normalises each consecutive run of width values on its own, so one function serves whole hidden
// rows and single attention heads. The length of x must be a multiple of width.
std::vector<double> ReferenceTransformer::rmsNorm(const std::string& weight, const std::vector<double>& x, std::int64_t width,
                                                  double eps) const
{
    const auto& w = m_checkpoint.at(weight);
    std::vector<double> y(x.size());
    for (std::size_t start = 0; start < x.size(); start += static_cast<std::size_t>(width)) {
        double sum = 0;
        for (std::int64_t i = 0; i < width; ++i) sum += x[start + static_cast<std::size_t>(i)] * x[start + static_cast<std::size_t>(i)];
        const double inv = 1.0 / std::sqrt(sum / static_cast<double>(width) + eps);
        for (std::int64_t i = 0; i < width; ++i)
            y[start + static_cast<std::size_t>(i)] = x[start + static_cast<std::size_t>(i)] * inv * w[static_cast<std::size_t>(i)];
    }
    return y;
}

// Rotates the d values of one head in place, as d / 2 pairs whose angle grows with the position.
// Position 0 is left unchanged.
void ReferenceTransformer::rope(double* v, std::int64_t d, std::int64_t position, double theta) const
{
    for (std::int64_t i = 0; i < d / 2; ++i) {
        const double angle = static_cast<double>(position) * std::pow(theta, -2.0 * static_cast<double>(i) / static_cast<double>(d));
        // With d = 8 the normal rule pairs 0 with 4 and 1 with 5, while the fault pairs 0 with 1
        // and 2 with 3.
        const std::int64_t a = m_faults.interleavedRope ? 2 * i : i;
        const std::int64_t b = m_faults.interleavedRope ? 2 * i + 1 : i + d / 2;
        const double x = v[a], y = v[b];
        v[a] = x * std::cos(angle) - y * std::sin(angle);
        v[b] = y * std::cos(angle) + x * std::sin(angle);
    }
}

// x is taken by value and serves as the residual stream that every layer adds to. The result is
// returned without a final norm.
std::vector<double> ReferenceTransformer::runLayers(const Stack& s, std::vector<double> x, std::int64_t n) const
{
    const std::int64_t d = s.headDim;
    for (std::int64_t il = 0; il < s.layers; ++il) {
        const std::string p = layerName(s.layerPattern, il);
        const std::vector<double> normed = rmsNorm(p + ".input_layernorm.weight", x, s.hidden, s.eps);
        // The norm covers each head's d values separately and comes before the rotation. Its
        // weights scale components individually, so swapping the two steps would change the
        // result.
        std::vector<double> q = rmsNorm(p + ".self_attn.q_norm.weight", linear(p + ".self_attn.q_proj", normed, n), d, s.eps);
        std::vector<double> k = rmsNorm(p + ".self_attn.k_norm.weight", linear(p + ".self_attn.k_proj", normed, n), d, s.eps);
        const std::vector<double> v = linear(p + ".self_attn.v_proj", normed, n);
        for (std::int64_t t = 0; t < n; ++t) {
            // Queries have s.heads heads per step but keys only s.kvHeads, so the two need
            // different strides.
            for (std::int64_t h = 0; h < s.heads; ++h) rope(&q[static_cast<std::size_t>((t * s.heads + h) * d)], d, t, s.ropeTheta);
            for (std::int64_t h = 0; h < s.kvHeads; ++h) rope(&k[static_cast<std::size_t>((t * s.kvHeads + h) * d)], d, t, s.ropeTheta);
        }
        // Must start at zero, because the weighted values are accumulated into it.
        std::vector<double> attn(static_cast<std::size_t>(n * s.heads * d), 0.0);
        const double scale = 1.0 / std::sqrt(static_cast<double>(d));
        for (std::int64_t h = 0; h < s.heads; ++h) {
            // Neighbouring query heads share one key/value head, so heads must be a multiple of
            // kvHeads. With 8 and 2, heads 0 to 3 use group 0 and heads 4 to 7 use group 1; the
            // fault alternates 0, 1, 0, 1 instead.
            const std::int64_t g = m_faults.kvHeadByModulo ? h % s.kvHeads : h / (s.heads / s.kvHeads);
            for (std::int64_t t = 0; t < n; ++t) {
                std::vector<double> scores(static_cast<std::size_t>(t + 1));
                double top = -INFINITY;
                // Stopping at j = t keeps later steps out of the attention.
                for (std::int64_t j = 0; j <= t; ++j) {
                    double dot = 0;
                    for (std::int64_t e = 0; e < d; ++e)
                        dot += q[static_cast<std::size_t>((t * s.heads + h) * d + e)] * k[static_cast<std::size_t>((j * s.kvHeads + g) * d + e)];
                    scores[static_cast<std::size_t>(j)] = dot * scale;
                    top = std::max(top, dot * scale);
                }
                double sum = 0;
                // Replaces each score by its exponential relative to the largest, which cannot
                // overflow, and gathers the softmax divisor in the same pass.
                for (double& sc : scores) sum += (sc = std::exp(sc - top));
                for (std::int64_t j = 0; j <= t; ++j)
                    for (std::int64_t e = 0; e < d; ++e)
                        attn[static_cast<std::size_t>((t * s.heads + h) * d + e)] +=
                            scores[static_cast<std::size_t>(j)] / sum * v[static_cast<std::size_t>((j * s.kvHeads + g) * d + e)];
            }
        }
        const std::vector<double> o = linear(p + ".self_attn.o_proj", attn, n);
        for (std::size_t i = 0; i < x.size(); ++i) x[i] += o[i];

        // Reads x after the attention output has been added, so the MLP depends on this layer's
        // attention.
        const std::vector<double> normed2 = rmsNorm(p + ".post_attention_layernorm.weight", x, s.hidden, s.eps);
        std::vector<double> gate = linear(p + ".mlp.gate_proj", normed2, n);
        const std::vector<double> up = linear(p + ".mlp.up_proj", normed2, n);
        for (std::size_t i = 0; i < gate.size(); ++i) gate[i] = silu(gate[i]) * up[i];
        const std::vector<double> down = linear(p + ".mlp.down_proj", gate, n);
        for (std::size_t i = 0; i < x.size(); ++i) x[i] += down[i];
    }
    return x;
}

ReferenceTransformer::TalkerResult ReferenceTransformer::talker(const std::vector<double>& embeddings) const
{
    const TalkerConfig& c = m_checkpoint.talker;
    // The embeddings must be whole rows of hiddenSize values; the step count follows from their
    // length.
    const std::int64_t n = static_cast<std::int64_t>(embeddings.size()) / c.hiddenSize;
    const Stack stack{"talker.model.layers.%d", c.numLayers, c.hiddenSize, c.numHeads, c.numKVHeads, c.headDim, c.ropeTheta, c.rmsNormEps};
    TalkerResult result;
    // The stored hidden states are already normalised, and the logits are computed from these same
    // values.
    result.hidden = rmsNorm("talker.model.norm.weight", runLayers(stack, embeddings, n), c.hiddenSize, c.rmsNormEps);
    result.logits = linear("talker.codec_head", result.hidden, n);
    return result;
}

// Appends one table row per id, in order, with repeats kept. With width 4, id 3 copies values 12
// to 15, so ids must lie inside the table.
std::vector<double> ReferenceTransformer::rows(const std::string& table, const std::vector<std::int32_t>& ids) const
{
    const auto& t = m_checkpoint.values.at(table);
    const std::int64_t width = t.shape[1];
    std::vector<double> out;
    for (std::int32_t id : ids)
        for (std::int64_t i = 0; i < width; ++i) out.push_back(t.values[static_cast<std::size_t>(id * width + i)]);
    return out;
}

// Text rows are looked up in their own table and then mapped through two linear layers with a SiLU
// between them; codec ids skip this projection.
std::vector<double> ReferenceTransformer::embedText(const std::vector<std::int32_t>& ids) const
{
    const auto n = static_cast<std::int64_t>(ids.size());
    std::vector<double> h = linear("talker.text_projection.linear_fc1", rows("talker.model.text_embedding.weight", ids), n);
    for (double& v : h) v = silu(v);
    return linear("talker.text_projection.linear_fc2", h, n);
}

std::vector<double> ReferenceTransformer::embedCodec(const std::vector<std::int32_t>& ids) const
{
    return rows("talker.model.codec_embedding.weight", ids);
}

// The position of a code selects its table, so codes[i] is read from table i and the order
// matters. An empty list gives a zero vector.
std::vector<double> ReferenceTransformer::embedCodesSum(const std::vector<std::int32_t>& codes) const
{
    std::vector<double> sum(static_cast<std::size_t>(m_checkpoint.codePredictor.hiddenSize), 0.0);
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::vector<double> row = rows(layerName("talker.code_predictor.model.codec_embedding.%d.weight", static_cast<std::int64_t>(i)),
                                             {codes[i]});
        for (std::size_t e = 0; e < sum.size(); ++e) sum[e] += row[e];
    }
    return sum;
}

// Builds the sequence as talkerHidden at position 0, firstCode at 1 and codes[i] at i + 2, then
// returns one logit vector per predicted group.
std::vector<std::vector<double>> ReferenceTransformer::predictor(const std::vector<double>& talkerHidden, std::int32_t firstCode,
                                                                 const std::vector<std::int32_t>& codes) const
{
    const CodePredictorConfig& c = m_checkpoint.codePredictor;
    std::vector<double> x = talkerHidden;
    // The first code is embedded with the talker's table, while the later ones use the predictor's
    // tables, numbered from 0.
    for (double v : embedCodec({firstCode})) x.push_back(v);
    for (std::size_t i = 0; i < codes.size(); ++i)
        for (double v : rows(layerName("talker.code_predictor.model.codec_embedding.%d.weight", static_cast<std::int64_t>(i)), {codes[i]}))
            x.push_back(v);
    const std::int64_t n = static_cast<std::int64_t>(x.size()) / c.hiddenSize;
    const Stack stack{"talker.code_predictor.model.layers.%d", c.numLayers, c.hiddenSize, c.numHeads, c.numKVHeads, c.headDim,
                      c.ropeTheta, c.rmsNormEps};
    const std::vector<double> hidden = rmsNorm("talker.code_predictor.model.norm.weight", runLayers(stack, x, n), c.hiddenSize, c.rmsNormEps);
    std::vector<std::vector<double>> logits;
    // Head s reads position s + 1, since position 0 has no head. With no codes n is 2 and one
    // vector comes back; 14 codes give n = 16 and up to 15 vectors, limited by numCodeGroups − 1.
    for (std::int64_t s = 0; s + 1 < n && s + 1 < c.numCodeGroups; ++s) {
        const std::vector<double> row(hidden.begin() + (s + 1) * c.hiddenSize, hidden.begin() + (s + 2) * c.hiddenSize);
        logits.push_back(linear(layerName("talker.code_predictor.lm_head.%d", s), row, 1));
    }
    return logits;
}

// Squared error divided by the energy of the expected values: {1, 2} against {1, 1} gives 1 / 2 =
// 0.5.
double nmseOf(const std::vector<float>& actual, const std::vector<double>& expected)
{
    double error = 0, norm = 0;
    // Stops at the shorter vector, because the lengths are compared only after the loop.
    for (std::size_t i = 0; i < expected.size() && i < actual.size(); ++i) {
        error += (actual[i] - expected[i]) * (actual[i] - expected[i]);
        norm += expected[i] * expected[i];
    }
    // A length mismatch yields infinity, so it fails any finite threshold.
    if (actual.size() != expected.size()) return INFINITY;
    // For all-zero or empty expected values there is nothing to divide by, so the plain squared
    // error is returned.
    return norm > 0 ? error / norm : error;
}

// Each float has an exact double value, so widening adds no rounding error.
std::vector<double> toDouble(const std::vector<float>& values) { return {values.begin(), values.end()}; }
