#include "Qwen3TTS/DecoderBlocks.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace DecoderGraph {

ggml_tensor* transposed(ggml_context* ctx0, ggml_tensor* x)
{
    return ggml_cont(ctx0, ggml_transpose(ctx0, x));
}

}  // namespace DecoderGraph

using DecoderGraph::transposed;

namespace {

// A (channels) or (1, 1, channels) parameter as [1, channels], broadcasting over time-innermost rows.
ggml_tensor* perChannel(ggml_context* ctx0, ggml_tensor* p)
{
    return ggml_reshape_2d(ctx0, p, 1, ggml_nelements(p));
}

// The custom operations below run on every thread of the graph; each takes a contiguous share of
// the rows (ne1) of its output.
struct RowRange {
    std::int64_t begin;
    std::int64_t end;
};

RowRange rowsOf(std::int64_t rows, int ith, int nth)
{
    const std::int64_t share = (rows + nth - 1) / nth;
    return {std::min(rows, share * ith), std::min(rows, share * (ith + 1))};
}

const float* rowOf(const ggml_tensor* t, std::int64_t row)
{
    return reinterpret_cast<const float*>(static_cast<const char*>(t->data) + row * t->nb[1]);
}

float* rowOf(ggml_tensor* t, std::int64_t row)
{
    return reinterpret_cast<float*>(static_cast<char*>(t->data) + row * t->nb[1]);
}

// out = in + sin²(frequency · in) · inverseMagnitude over n elements, in blocks of 8 that the
// compiler turns into vector code; elements past the fast range (and the tail) take std::sin.
template <bool PerElementParameters>
void snakeSpan(const float* __restrict in, float* __restrict out, const float* __restrict frequency, const float* __restrict inverseMagnitude,
               std::int64_t n)
{
    constexpr std::int64_t kBlock = 8;
    const auto f = [&](std::int64_t i) { return PerElementParameters ? frequency[i] : frequency[0]; };
    const auto m = [&](std::int64_t i) { return PerElementParameters ? inverseMagnitude[i] : inverseMagnitude[0]; };
    std::int64_t i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        float argument[kBlock], wave[kBlock];
        bool inRange = true;
        for (std::int64_t k = 0; k < kBlock; ++k) argument[k] = in[i + k] * f(i + k);
        for (std::int64_t k = 0; k < kBlock; ++k) inRange &= std::fabs(argument[k]) < DecoderGraph::kFastSineLimit;
        if (inRange) {
            for (std::int64_t k = 0; k < kBlock; ++k) wave[k] = DecoderGraph::sineSquared(argument[k]);
        } else {
            for (std::int64_t k = 0; k < kBlock; ++k) {
                const float w = std::sin(argument[k]);
                wave[k] = w * w;
            }
        }
        for (std::int64_t k = 0; k < kBlock; ++k) out[i + k] = in[i + k] + wave[k] * m(i + k);
    }
    for (; i < n; ++i) {
        const float w = std::sin(in[i] * f(i));
        out[i] = in[i] + w * w * m(i);
    }
}

// SnakeBeta in one pass: src = x, frequency = exp(alpha), 1 / exp(beta).
template <bool ChannelInnermost>
void snakeRows(ggml_tensor* dst, int ith, int nth, void*)
{
    const ggml_tensor* x = dst->src[0];
    const auto* frequency = static_cast<const float*>(dst->src[1]->data);
    const auto* inverseMagnitude = static_cast<const float*>(dst->src[2]->data);
    const RowRange rows = rowsOf(dst->ne[1], ith, nth);
    for (std::int64_t r = rows.begin; r < rows.end; ++r) {
        if constexpr (ChannelInnermost) snakeSpan<true>(rowOf(x, r), rowOf(dst, r), frequency, inverseMagnitude, dst->ne[0]);
        else snakeSpan<false>(rowOf(x, r), rowOf(dst, r), frequency + r, inverseMagnitude + r, dst->ne[0]);
    }
}

ggml_tensor* snake(ggml_context* ctx0, ggml_tensor* x, const SnakeBeta& parameters, bool channelInnermost)
{
    if (x->nb[0] != sizeof(float)) x = ggml_cont(ctx0, x);
    ggml_tensor* args[] = {x, ggml_exp(ctx0, ggml_reshape_1d(ctx0, parameters.alpha.tensor(), ggml_nelements(parameters.alpha.tensor()))),
                           ggml_exp(ctx0, ggml_neg(ctx0, ggml_reshape_1d(ctx0, parameters.beta.tensor(), ggml_nelements(parameters.beta.tensor()))))};
    ggml_tensor* out = ggml_custom_4d(ctx0, GGML_TYPE_F32, x->ne[0], x->ne[1], 1, 1, args, 3,
                                      channelInnermost ? snakeRows<true> : snakeRows<false>, GGML_N_TASKS_MAX, nullptr);
    return ggml_set_name(out, "snake");
}

// The columns of a dense causal convolution in the frame layout: row t of the [in · K, T'] result
// is input frames t·s + j·d − pad for j = 0 … K − 1 one after the other (zeros left of the
// input), so the convolution is one matrix product with the kernel as [in · K, out]. Each piece is
// a whole input row, a plain copy. The user data is the layer.
void frameColumns(ggml_tensor* dst, int ith, int nth, void* layer)
{
    const auto& conv = *static_cast<const CausalConv1d*>(layer);
    const ggml_tensor* x = dst->src[0];
    const std::int64_t in = x->ne[0];
    const RowRange rows = rowsOf(dst->ne[1], ith, nth);
    for (std::int64_t t = rows.begin; t < rows.end; ++t) {
        float* out = rowOf(dst, t);
        for (std::int64_t j = 0; j < conv.kernelSize; ++j) {
            const std::int64_t source = t * conv.stride + j * conv.dilation - conv.padAmount;
            if (source < 0) std::fill_n(out + j * in, in, 0.0f);
            else std::copy_n(rowOf(x, source), in, out + j * in);
        }
    }
}

// dst = src 1 + src 2 + …, plus a per-channel bias (src 0) when the user data says so.
constexpr int kWithBias = 1;

void sumRows(ggml_tensor* dst, int ith, int nth, void* withBias)
{
    const std::int64_t width = dst->ne[0];
    const RowRange rows = rowsOf(dst->ne[1], ith, nth);
    for (std::int64_t r = rows.begin; r < rows.end; ++r) {
        float* out = rowOf(dst, r);
        if (withBias) std::copy_n(static_cast<const float*>(dst->src[0]->data), width, out);
        else std::fill_n(out, width, 0.0f);
        for (int i = withBias ? 1 : 0; i < GGML_MAX_SRC && dst->src[i]; ++i) {
            const float* in = rowOf(dst->src[i], r);
            for (std::int64_t c = 0; c < width; ++c) out[c] += in[c];
        }
    }
}

ggml_tensor* sumWithBias(ggml_context* ctx0, ggml_tensor* bias, std::vector<ggml_tensor*> terms)
{
    if (bias) terms.insert(terms.begin(), bias);
    ggml_tensor* shape = terms.back();
    ggml_tensor* out = ggml_custom_4d(ctx0, GGML_TYPE_F32, shape->ne[0], shape->ne[1], 1, 1, terms.data(), static_cast<int>(terms.size()),
                                      sumRows, GGML_N_TASKS_MAX, bias ? const_cast<int*>(&kWithBias) : nullptr);
    return ggml_set_name(out, "sum");
}

// The overlap-add of a transposed convolution with kernel 2·s: cols [out · 2s, T] (element
// o + out·k, t is tap k of input t) → [out, s · T], where output frame t·s + r takes tap r of
// input t and tap s + r of input t − 1; the last s frames, which only input T − 1 reaches, are
// the ones trimmed. src 1 is the bias.
void overlapAdd(ggml_tensor* dst, int ith, int nth, void*)
{
    const ggml_tensor* cols = dst->src[0];
    const auto* bias = dst->src[1] ? static_cast<const float*>(dst->src[1]->data) : nullptr;
    const std::int64_t out = dst->ne[0], stride = dst->ne[1] / cols->ne[1];
    const RowRange rows = rowsOf(dst->ne[1], ith, nth);
    for (std::int64_t f = rows.begin; f < rows.end; ++f) {
        const std::int64_t t = f / stride, r = f % stride;
        float* o = rowOf(dst, f);
        const float* head = rowOf(cols, t) + r * out;
        if (bias) for (std::int64_t c = 0; c < out; ++c) o[c] = bias[c] + head[c];
        else std::copy_n(head, out, o);
        if (t == 0) continue;
        const float* tail = rowOf(cols, t - 1) + (stride + r) * out;
        for (std::int64_t c = 0; c < out; ++c) o[c] += tail[c];
    }
}

}  // namespace

CausalConv1d::CausalConv1d(std::int64_t inChannels, std::int64_t outChannels, std::int64_t kernelSize, std::int64_t stride,
                           std::int64_t dilation, std::int64_t groups, bool hasBias)
    : conv(inChannels, outChannels, kernelSize, groups, hasBias, Conv1d::Layout::ChannelsInnermost),
      padAmount(dilation * (kernelSize - 1)), kernelSize(kernelSize), stride(stride), dilation(dilation), groups(groups)
{
    registerChild("conv", conv);
}

ggml_tensor* CausalConv1d::forward(ggml_context* ctx0, ggml_tensor* x) const
{
    return transposed(ctx0, forwardFrames(ctx0, transposed(ctx0, x)));
}

ggml_tensor* CausalConv1d::forwardFrames(ggml_context* ctx0, ggml_tensor* x, ggml_tensor* residual) const
{
    ggml_tensor* w = conv.weight.tensor();  // [in / groups, K, out]
    ggml_tensor* bias = conv.bias.tensor();
    if (groups > 1) {
        // depthwise: ssm_conv is exactly a causal depthwise cross-correlation, [T + K − 1, C] → [C, T]
        ggml_tensor* cur = ggml_pad_ext(ctx0, transposed(ctx0, x), static_cast<int>(padAmount), 0, 0, 0, 0, 0, 0, 0);
        cur = ggml_ssm_conv(ctx0, cur, ggml_reshape_2d(ctx0, w, w->ne[0] * w->ne[1], w->ne[2]));
        if (bias) cur = ggml_add(ctx0, cur, bias);
        return residual ? ggml_add(ctx0, cur, residual) : cur;
    }
    if (x->nb[0] != sizeof(float)) x = ggml_cont(ctx0, x);
    ggml_tensor* cols = x;  // a kernel of 1 at stride 1 reads the input as it is
    if (kernelSize > 1 || stride > 1) {
        ggml_tensor* src[] = {x};
        cols = ggml_custom_4d(ctx0, GGML_TYPE_F32, x->ne[0] * kernelSize, (x->ne[1] - 1) / stride + 1, 1, 1, src, 1, frameColumns,
                              GGML_N_TASKS_MAX, const_cast<CausalConv1d*>(this));
        ggml_set_name(cols, "columns");
    }
    std::vector<ggml_tensor*> terms{ggml_mul_mat(ctx0, ggml_reshape_2d(ctx0, w, w->ne[0] * w->ne[1], w->ne[2]), cols)};  // [out, T']
    if (residual) terms.push_back(residual);
    return sumWithBias(ctx0, bias, terms);
}

CausalTransposeConv1d::CausalTransposeConv1d(std::int64_t inChannels, std::int64_t outChannels, std::int64_t kernelSize,
                                             std::int64_t stride, bool hasBias)
    : conv(inChannels, outChannels, kernelSize, hasBias, ConvTransposed1d::Layout::ChannelsInnermost), trimRight(kernelSize - stride),
      kernelSize(kernelSize), stride(stride)
{
    registerChild("conv", conv);
}

ggml_tensor* CausalTransposeConv1d::forward(ggml_context* ctx0, ggml_tensor* x) const
{
    if (columnWeight && kernelSize == 2 * stride) return transposed(ctx0, forwardFrames(ctx0, transposed(ctx0, x)));
    // ggml's CPU kernel takes padding 0 and dilation 1 only, and its own kernel layout [K, out, in]:
    // [T, in] → [(T − 1)·s + K, out]
    ggml_tensor* w = ggml_cont(ctx0, ggml_permute(ctx0, conv.weight.tensor(), 2, 1, 0, 3));
    ggml_tensor* cur = ggml_conv_transpose_1d(ctx0, w, x, static_cast<int>(stride), 0, 1);
    if (trimRight >= 1) cur = ggml_view_2d(ctx0, cur, cur->ne[0] - trimRight, cur->ne[1], cur->nb[1], 0);
    if (conv.bias.tensor()) cur = ggml_add(ctx0, cur, perChannel(ctx0, conv.bias.tensor()));
    else if (!ggml_is_contiguous(cur)) cur = ggml_cont(ctx0, cur);
    return cur;
}

ggml_tensor* CausalTransposeConv1d::forwardFrames(ggml_context* ctx0, ggml_tensor* x) const
{
    if (!columnWeight || kernelSize != 2 * stride) return transposed(ctx0, forward(ctx0, transposed(ctx0, x)));
    // one matrix product gives every tap of every input frame, the overlap-add places them
    const std::int64_t outChannels = columnWeight->ne[1];
    ggml_tensor* taps = ggml_reshape_2d(ctx0, columnWeight, columnWeight->ne[0], outChannels * kernelSize);  // [in, out · K]
    ggml_tensor* cols = ggml_mul_mat(ctx0, taps, x);                                                           // [out · K, T]
    ggml_tensor* args[] = {cols, conv.bias.tensor()};
    ggml_tensor* out = ggml_custom_4d(ctx0, GGML_TYPE_F32, outChannels, x->ne[1] * stride, 1, 1, args, args[1] ? 2 : 1, overlapAdd,
                                      GGML_N_TASKS_MAX, nullptr);
    return ggml_set_name(out, "overlap_add");
}

SnakeBeta::SnakeBeta(std::int64_t channels)
    : alpha({1, 1, channels}, Parameter::Presence::Required, Parameter::Storage::Float32),
      beta({1, 1, channels}, Parameter::Presence::Required, Parameter::Storage::Float32)
{
    registerParameter("alpha", alpha);
    registerParameter("beta", beta);
}

ggml_tensor* SnakeBeta::forward(ggml_context* ctx0, ggml_tensor* x) const
{
    return snake(ctx0, x, *this, false);
}

ggml_tensor* SnakeBeta::forwardFrames(ggml_context* ctx0, ggml_tensor* x) const
{
    return snake(ctx0, x, *this, true);
}

LayerScale::LayerScale(std::int64_t channels) : scale({1, 1, channels}, Parameter::Presence::Required, Parameter::Storage::Float32) {}

ggml_tensor* LayerScale::forward(ggml_context* ctx0, ggml_tensor* x) const
{
    return ggml_mul(ctx0, x, ggml_reshape_1d(ctx0, scale.tensor(), ggml_nelements(scale.tensor())));
}

ConvNeXtBlock::ConvNeXtBlock(std::int64_t dim, std::int64_t expansion, std::int64_t kernelSize)
    : dwConv(dim, dim, kernelSize, 1, 1, dim, true), norm(dim, 1e-5f), pwConv1(dim, dim * expansion, true),
      pwConv2(dim * expansion, dim, true), layerScale(dim)
{
    registerChild("dwconv", dwConv);
    registerChild("norm", norm);
    registerChild("pwconv1", pwConv1);
    registerChild("pwconv2", pwConv2);
    registerParameter("gamma", layerScale.scale);
}

ggml_tensor* ConvNeXtBlock::forward(ggml_context* ctx0, ggml_tensor* x) const
{
    return transposed(ctx0, forwardFrames(ctx0, transposed(ctx0, x)));
}

ggml_tensor* ConvNeXtBlock::forwardFrames(ggml_context* ctx0, ggml_tensor* x) const
{
    ggml_tensor* cur = dwConv.forwardFrames(ctx0, x);
    cur = norm.forward(ctx0, cur);
    cur = ggml_gelu_erf(ctx0, pwConv1.forward(ctx0, cur));  // exact GELU
    cur = layerScale.forward(ctx0, pwConv2.forward(ctx0, cur));
    return ggml_add(ctx0, x, cur);
}

DecoderResidualUnit::DecoderResidualUnit(std::int64_t channels, std::int64_t dilation)
    : snake1(channels), conv1(channels, channels, 7, 1, dilation, 1, true), snake2(channels), conv2(channels, channels, 1, 1, 1, 1, true)
{
    registerChild("act1", snake1);
    registerChild("conv1", conv1);
    registerChild("act2", snake2);
    registerChild("conv2", conv2);
}

ggml_tensor* DecoderResidualUnit::forward(ggml_context* ctx0, ggml_tensor* x) const
{
    return transposed(ctx0, forwardFrames(ctx0, transposed(ctx0, x)));
}

ggml_tensor* DecoderResidualUnit::forwardFrames(ggml_context* ctx0, ggml_tensor* x) const
{
    ggml_tensor* cur = conv1.forwardFrames(ctx0, snake1.forwardFrames(ctx0, x));
    return conv2.forwardFrames(ctx0, snake2.forwardFrames(ctx0, cur), x);
}

DecoderBlock::DecoderBlock(std::int64_t inChannels, std::int64_t outChannels, std::int64_t stride)
    : snake(inChannels), upsample(inChannels, outChannels, 2 * stride, stride, true)
{
    registerChild("block.0", snake);
    registerChild("block.1", upsample);
    const std::int64_t dilations[] = {1, 3, 9};
    for (std::size_t j = 0; j < residualUnits.size(); ++j) {
        residualUnits[j] = std::make_unique<DecoderResidualUnit>(outChannels, dilations[j]);
        registerChild("block." + std::to_string(j + 2), *residualUnits[j]);
    }
}

ggml_tensor* DecoderBlock::forward(ggml_context* ctx0, ggml_tensor* x) const
{
    return transposed(ctx0, forwardFrames(ctx0, transposed(ctx0, x)));
}

ggml_tensor* DecoderBlock::forwardFrames(ggml_context* ctx0, ggml_tensor* x) const
{
    ggml_tensor* cur = upsample.forwardFrames(ctx0, snake.forwardFrames(ctx0, x));
    for (const auto& unit : residualUnits) cur = unit->forwardFrames(ctx0, cur);
    return cur;
}
