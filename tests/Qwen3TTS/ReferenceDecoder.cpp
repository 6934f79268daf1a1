/*
 * Turns a grid of audio codes into clipped samples by running the whole decoder chain on plain
 * nested vectors. decode sums codebook rows per time step, projects them, and passes the signal
 * through the transformer, two ConvNeXt upsampling stages and a run of snake-activated upsampling
 * blocks down to one channel. Each block fetches its tensors by name whenever it is called, so
 * calls share nothing but the read-only weight map and config. Every step looks only at the
 * current and earlier time steps, and only the transposed convolutions change the length.
 */
#include "ReferenceDecoder.h"

#include "modelsupport/WeightRepack.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

using Signal = ReferenceDecoder::Signal;

Signal zeros(std::size_t channels, std::size_t length)
{
    return Signal(channels, std::vector<double>(length, 0.0));
}

// Takes a by value and returns it as the sum. The loops follow the shape of a, so b needs at least
// as many channels and steps; anything extra in b is ignored.
Signal add(Signal a, const Signal& b)
{
    for (std::size_t c = 0; c < a.size(); ++c)
        for (std::size_t t = 0; t < a[c].size(); ++t) a[c][t] += b[c][t];
    return a;
}

}  // namespace

// The weight map is held by reference and must outlive this object, while the config is kept as
// its own copy.
ReferenceDecoder::ReferenceDecoder(const WeightMap& weights, SpeechTokenizerDecoderConfig config)
    : m_weights(weights), m_config(std::move(config))
{
}

bool ReferenceDecoder::has(const std::string& name) const
{
    return m_weights.count("decoder." + name) > 0;
}

std::vector<double> ReferenceDecoder::array(const std::string& name) const
{
    // The prefix is added to whatever the caller passes, so "decoder.0.conv.weight" is looked up
    // as "decoder.decoder.0.conv.weight".
    const auto it = m_weights.find("decoder." + name);
    if (it == m_weights.end()) throw std::runtime_error("missing " + name);
    const auto floats = float32Values(it->second);
    return {floats.begin(), floats.end()};
}

std::vector<std::int64_t> ReferenceDecoder::shape(const std::string& name) const
{
    // The blocks call array() on the same name first, so a missing tensor is reported there with
    // its name.
    return m_weights.at("decoder." + name).shape;
}

// Output step t is built from input steps at or before t, and the output has as many steps as the
// input, which lets callers add the result to their input.
Signal ReferenceDecoder::causalConv(const Signal& x, const std::string& prefix, std::int64_t dilation, std::int64_t groups) const
{
    const auto w = array(prefix + ".weight");  // (out, in / groups, K)
    const auto s = shape(prefix + ".weight");
    // A checkpoint without a bias for this layer is treated as having a bias of zero.
    const auto b = has(prefix + ".bias") ? array(prefix + ".bias") : std::vector<double>(static_cast<std::size_t>(s[0]), 0.0);
    const std::int64_t out = s[0], inPerGroup = s[1], k = s[2], length = static_cast<std::int64_t>(x[0].size());
    const std::int64_t outPerGroup = out / groups;
    Signal y = zeros(static_cast<std::size_t>(out), static_cast<std::size_t>(length));
    for (std::int64_t o = 0; o < out; ++o) {
        // Output channels are split evenly over the groups, and each group reads its own slice of
        // inPerGroup input channels. With groups equal to the channel count, outPerGroup and
        // inPerGroup are 1 and channel o reads only channel o.
        const std::int64_t g = o / outPerGroup;
        for (std::int64_t t = 0; t < length; ++t) {
            double acc = b[static_cast<std::size_t>(o)];
            for (std::int64_t i = 0; i < inPerGroup; ++i)
                for (std::int64_t j = 0; j < k; ++j) {
                    // The last tap (j = k − 1) sits on the current step. With k = 3 and dilation
                    // 3, the taps read t − 6, t − 3 and t.
                    const std::int64_t src = t - (k - 1 - j) * dilation;  // left padding of dilation·(k − 1)
                    // Skipping steps before the start gives the same sum as padding the input with
                    // zeros.
                    if (src < 0) continue;
                    acc += w[static_cast<std::size_t>((o * inPerGroup + i) * k + j)] *
                           x[static_cast<std::size_t>(g * inPerGroup + i)][static_cast<std::size_t>(src)];
                }
            y[static_cast<std::size_t>(o)][static_cast<std::size_t>(t)] = acc;
        }
    }
    return y;
}

// Every input step adds a scaled copy of the kernel to the output, starting at t · stride, and
// overlapping copies sum. Unlike causalConv, a missing bias throws here.
Signal ReferenceDecoder::transposeConv(const Signal& x, const std::string& prefix, std::int64_t stride) const
{
    const auto w = array(prefix + ".weight");  // (in, out, K)
    const auto s = shape(prefix + ".weight");
    const auto b = array(prefix + ".bias");
    const std::int64_t in = s[0], out = s[1], k = s[2], length = static_cast<std::int64_t>(x[0].size());
    const std::int64_t full = (length - 1) * stride + k;
    Signal y = zeros(static_cast<std::size_t>(out), static_cast<std::size_t>(full));
    for (std::int64_t i = 0; i < in; ++i)
        for (std::int64_t o = 0; o < out; ++o)
            for (std::int64_t t = 0; t < length; ++t)
                for (std::int64_t j = 0; j < k; ++j)
                    y[static_cast<std::size_t>(o)][static_cast<std::size_t>(t * stride + j)] +=
                        w[static_cast<std::size_t>((i * out + o) * k + j)] * x[static_cast<std::size_t>(i)][static_cast<std::size_t>(t)];
    // Cuts the k − stride surplus from the right end only, so keep equals length · stride and no
    // sample depends on a later input. With length 3, stride 2 and k = 4, full is 8 and keep is 6.
    const std::int64_t keep = full - (k - stride);
    for (std::int64_t o = 0; o < out; ++o) {
        y[static_cast<std::size_t>(o)].resize(static_cast<std::size_t>(keep));
        // The bias goes in after the overlaps are summed, so each sample receives it once however
        // many kernel copies reach it.
        for (double& v : y[static_cast<std::size_t>(o)]) v += b[static_cast<std::size_t>(o)];
    }
    return y;
}

// Computes v + sin²(e^alpha · v) / e^beta with one alpha and beta per channel. Both are stored as
// logarithms, so the exponentials keep the frequency and the divisor positive.
Signal ReferenceDecoder::snake(const Signal& x, const std::string& prefix) const
{
    const auto alpha = array(prefix + ".alpha");
    const auto beta = array(prefix + ".beta");
    Signal y = x;
    for (std::size_t c = 0; c < y.size(); ++c)
        for (double& v : y[c]) {
            const double s = std::sin(std::exp(alpha[c]) * v);
            v = v + (1.0 / std::exp(beta[c])) * s * s;
        }
    return y;
}

Signal ReferenceDecoder::linear(const Signal& x, const std::string& prefix) const
{
    const auto w = array(prefix + ".weight");  // (out, in)
    const auto s = shape(prefix + ".weight");
    const std::int64_t out = s[0], in = s[1];
    const auto b = has(prefix + ".bias") ? array(prefix + ".bias") : std::vector<double>(static_cast<std::size_t>(out), 0.0);
    Signal y = zeros(static_cast<std::size_t>(out), x[0].size());
    for (std::int64_t o = 0; o < out; ++o)
        for (std::size_t t = 0; t < x[0].size(); ++t) {
            double acc = b[static_cast<std::size_t>(o)];
            for (std::int64_t i = 0; i < in; ++i) acc += w[static_cast<std::size_t>(o * in + i)] * x[static_cast<std::size_t>(i)][t];
            y[static_cast<std::size_t>(o)][t] = acc;
        }
    return y;
}

// Scales each time step by the root mean square over its channels, without subtracting a mean. The
// epsilon inside the root keeps an all-zero step finite. Two channels holding 3 and 4 have a mean
// square of 12.5 and become about 0.85 and 1.13 before the weights.
Signal ReferenceDecoder::rmsNorm(const Signal& x, const std::string& prefix) const
{
    const auto w = array(prefix + ".weight");
    Signal y = x;
    for (std::size_t t = 0; t < x[0].size(); ++t) {
        double sum = 0;
        for (std::size_t c = 0; c < x.size(); ++c) sum += x[c][t] * x[c][t];
        const double inv = 1.0 / std::sqrt(sum / static_cast<double>(x.size()) + m_config.rmsNormEps);
        for (std::size_t c = 0; c < x.size(); ++c) y[c][t] = x[c][t] * inv * w[c];
    }
    return y;
}

// Filters over time per channel, then mixes channels per step: depthwise convolution, layer norm,
// two linear layers with a GELU between them, a per-channel gamma and the skip connection. The
// second linear layer must return to the channel count of x for the final add.
Signal ReferenceDecoder::convNeXt(const Signal& x, const std::string& prefix) const
{
    Signal h = causalConv(x, prefix + ".dwconv.conv", 1, static_cast<std::int64_t>(x.size()));
    const auto nw = array(prefix + ".norm.weight");
    const auto nb = array(prefix + ".norm.bias");
    // Mean and variance are taken over the channels of one step, never over time, so later steps
    // cannot influence earlier ones.
    for (std::size_t t = 0; t < h[0].size(); ++t) {
        double mean = 0, var = 0;
        for (const auto& row : h) mean += row[t];
        mean /= static_cast<double>(h.size());
        for (const auto& row : h) var += (row[t] - mean) * (row[t] - mean);
        var /= static_cast<double>(h.size());
        for (std::size_t c = 0; c < h.size(); ++c) h[c][t] = (h[c][t] - mean) / std::sqrt(var + 1e-5) * nw[c] + nb[c];
    }
    h = linear(h, prefix + ".pwconv1");
    // This is the exact GELU written with erf; the tanh approximation would give slightly
    // different values.
    for (auto& row : h)
        for (double& v : row) v = v * (1.0 + std::erf(v / std::sqrt(2.0))) / 2.0;
    h = linear(h, prefix + ".pwconv2");
    const auto gamma = array(prefix + ".gamma");
    for (std::size_t c = 0; c < h.size(); ++c)
        for (double& v : h[c]) v *= gamma[c];
    return add(x, h);
}

// Only the first convolution is dilated. Both keep the length, so the skip connection adds
// matching steps.
Signal ReferenceDecoder::residualUnit(const Signal& x, const std::string& prefix, std::int64_t dilation) const
{
    Signal h = causalConv(snake(x, prefix + ".act1"), prefix + ".conv1.conv", dilation, 1);
    h = causalConv(snake(h, prefix + ".act2"), prefix + ".conv2.conv", 1, 1);
    return add(x, h);
}

Signal ReferenceDecoder::decoderBlock(const Signal& x, const std::string& prefix, std::int64_t stride) const
{
    Signal h = transposeConv(snake(x, prefix + ".block.0"), prefix + ".block.1.conv", stride);
    // With kernel size K, the three dilated convolutions together reach back 13 · (K − 1) steps,
    // because their dilations add up.
    const std::int64_t dilations[] = {1, 3, 9};
    // Sub-blocks 0 and 1 are the activation and the transposed convolution, so the residual units
    // are named from 2 to 4.
    for (int j = 0; j < 3; ++j) h = residualUnit(h, prefix + ".block." + std::to_string(j + 2), dilations[j]);
    return h;
}

// Runs pre-norm layers: attention and then a gated MLP, each reading a normalised copy of h and
// adding its scaled result back to h.
Signal ReferenceDecoder::transformer(const Signal& x) const
{
    const std::string p = "pre_transformer";
    Signal h = linear(x, p + ".input_proj");
    const std::size_t length = h[0].size();
    const std::int64_t heads = m_config.numHeads, dim = m_config.headDim;
    for (std::int64_t il = 0; il < m_config.numLayers; ++il) {
        const std::string lp = p + ".layers." + std::to_string(il);
        const Signal y = rmsNorm(h, lp + ".input_layernorm");
        // Heads are packed along the channel axis, head hd owning channels hd · dim to hd · dim +
        // dim − 1. Only q and k are rotated below; v keeps its projected values.
        Signal q = linear(y, lp + ".self_attn.q_proj"), k = linear(y, lp + ".self_attn.k_proj"), v = linear(y, lp + ".self_attn.v_proj");
        // rotary embedding, first and second halves of each head paired, base 10000
        for (Signal* m : {&q, &k})
            for (std::int64_t hd = 0; hd < heads; ++hd)
                for (std::size_t t = 0; t < length; ++t)
                    for (std::int64_t i = 0; i < dim / 2; ++i) {
                        // Pair i = 0 turns by t radians and later pairs turn more slowly. With dim
                        // = 4, pair 1 turns by 0.01 radians per step.
                        const double angle = static_cast<double>(t) * std::pow(10000.0, -2.0 * static_cast<double>(i) / static_cast<double>(dim));
                        double& a = (*m)[static_cast<std::size_t>(hd * dim + i)][t];
                        double& b = (*m)[static_cast<std::size_t>(hd * dim + i + dim / 2)][t];
                        // a and b are references into the signal, so both old values are needed
                        // before the first write.
                        const double a0 = a, b0 = b;
                        a = a0 * std::cos(angle) - b0 * std::sin(angle);
                        b = a0 * std::sin(angle) + b0 * std::cos(angle);
                    }
        Signal attn = zeros(static_cast<std::size_t>(heads * dim), length);
        for (std::int64_t hd = 0; hd < heads; ++hd)
            for (std::size_t tq = 0; tq < length; ++tq) {
                // Scores exist only for steps 0 to tq, which acts as the causal mask.
                std::vector<double> scores(tq + 1);
                for (std::size_t tk = 0; tk <= tq; ++tk) {
                    double dot = 0;
                    for (std::int64_t i = 0; i < dim; ++i)
                        dot += q[static_cast<std::size_t>(hd * dim + i)][tq] * k[static_cast<std::size_t>(hd * dim + i)][tk];
                    scores[tk] = dot / std::sqrt(static_cast<double>(dim));
                }
                // Subtracting the largest score makes the biggest exponential 1, so nothing
                // overflows; the shift cancels in the division by total.
                const double top = *std::max_element(scores.begin(), scores.end());
                double total = 0;
                // Each score is overwritten by its exponential while the sum is gathered.
                for (double& s : scores) total += (s = std::exp(s - top));
                for (std::int64_t i = 0; i < dim; ++i) {
                    double acc = 0;
                    for (std::size_t tk = 0; tk <= tq; ++tk) acc += scores[tk] / total * v[static_cast<std::size_t>(hd * dim + i)][tk];
                    attn[static_cast<std::size_t>(hd * dim + i)][tq] = acc;
                }
            }
        Signal a = linear(attn, lp + ".self_attn.o_proj");
        // The learned per-channel scale applies to the attention output alone, before it joins the
        // residual.
        const auto attnScale = array(lp + ".self_attn_layer_scale.scale");
        for (std::size_t c = 0; c < a.size(); ++c)
            for (double& val : a[c]) val *= attnScale[c];
        h = add(h, a);
        const Signal y2 = rmsNorm(h, lp + ".post_attention_layernorm");
        // The gate goes through SiLU and multiplies up element by element, so both projections
        // must have the same width.
        Signal gate = linear(y2, lp + ".mlp.gate_proj");
        const Signal up = linear(y2, lp + ".mlp.up_proj");
        for (std::size_t c = 0; c < gate.size(); ++c)
            for (std::size_t t = 0; t < length; ++t) gate[c][t] = gate[c][t] / (1.0 + std::exp(-gate[c][t])) * up[c][t];
        Signal m = linear(gate, lp + ".mlp.down_proj");
        const auto mlpScale = array(lp + ".mlp_layer_scale.scale");
        for (std::size_t c = 0; c < m.size(); ++c)
            for (double& val : m[c]) val *= mlpScale[c];
        h = add(h, m);
    }
    return linear(rmsNorm(h, p + ".norm"), p + ".output_proj");
}

// Expects at least one code group, and every group must have at least as many steps as the first,
// whose length sets T.
std::vector<double> ReferenceDecoder::decode(const std::vector<std::vector<std::int32_t>>& codes) const
{
    const std::size_t length = codes[0].size();
    const std::int64_t dim = m_config.codebookDim;
    // Uses a ready-made embedding table if there is one, and otherwise rebuilds it from running
    // sums and usage counts.
    const auto codebook = [&](const std::string& prefix) {
        if (has(prefix + ".embed")) return array(prefix + ".embed");
        auto table = array(prefix + ".embedding_sum");
        const auto usage = array(prefix + ".cluster_usage");
        // i / dim is the table row, so with dim = 4 element 9 is divided by usage[2]. The floor
        // avoids dividing by zero for an entry with no usage.
        for (std::size_t i = 0; i < table.size(); ++i) table[i] /= std::max(usage[i / static_cast<std::size_t>(dim)], 1e-7);
        return table;
    };
    // Sums one table row per group at each step and projects the total once. The n-th listed group
    // reads layer firstLayer + n, so code group 1 uses layer 0 of "rvq_rest". Codes must be valid
    // row indices.
    const auto lookup = [&](const std::string& rvq, const std::vector<std::size_t>& groups, std::size_t firstLayer) {
        Signal sum = zeros(static_cast<std::size_t>(dim), length);
        for (std::size_t n = 0; n < groups.size(); ++n) {
            const auto table = codebook("quantizer." + rvq + ".vq.layers." + std::to_string(firstLayer + n) + "._codebook");
            for (std::size_t t = 0; t < length; ++t)
                for (std::int64_t c = 0; c < dim; ++c)
                    sum[static_cast<std::size_t>(c)][t] += table[static_cast<std::size_t>(codes[groups[n]][t] * dim + c)];
        }
        return causalConv(sum, "quantizer." + rvq + ".output_proj", 1, 1);
    };
    std::vector<std::size_t> rest;
    for (std::size_t g = 1; g < codes.size(); ++g) rest.push_back(g);
    Signal h = add(lookup("rvq_first", {0}, 0), lookup("rvq_rest", rest, 0));
    h = causalConv(h, "pre_conv.conv", 1, 1);
    h = transformer(h);
    h = convNeXt(transposeConv(h, "upsample.0.0.conv", m_config.upsamplingRatios[0]), "upsample.0.1");
    h = convNeXt(transposeConv(h, "upsample.1.0.conv", m_config.upsamplingRatios[1]), "upsample.1.1");
    h = causalConv(h, "decoder.0.conv", 1, 1);
    // Block names start at 1 because decoder.0 is the input convolution. The fixed names decoder.5
    // and decoder.6 below fit exactly four upsample rates.
    for (std::size_t i = 0; i < m_config.upsampleRates.size(); ++i)
        h = decoderBlock(h, "decoder." + std::to_string(i + 1), m_config.upsampleRates[i]);
    h = causalConv(snake(h, "decoder.5"), "decoder.6.conv", 1, 1);
    // Channel 0 of the last convolution is the waveform.
    std::vector<double> samples = h[0];
    for (double& s : samples) s = std::clamp(s, -1.0, 1.0);
    return samples;
}
