#include "Qwen3TTS/DecoderBlocks.h"

#include <string>

namespace DecoderGraph {

ggml_tensor* transposed(ggml_context* ctx0, ggml_tensor* x)
{
    return ggml_cont(ctx0, ggml_transpose(ctx0, x));
}

ggml_tensor* asFloat(ggml_context* ctx0, ggml_tensor* t)
{
    return t->type == GGML_TYPE_F32 ? t : ggml_cast(ctx0, t, GGML_TYPE_F32);
}

}  // namespace DecoderGraph

using DecoderGraph::asFloat;
using DecoderGraph::transposed;

namespace {

// A (channels) or (1, 1, channels) parameter as [1, channels], broadcasting over time-innermost rows.
ggml_tensor* perChannel(ggml_context* ctx0, ggml_tensor* p)
{
    return ggml_reshape_2d(ctx0, p, 1, ggml_nelements(p));
}

}  // namespace

CausalConv1d::CausalConv1d(std::int64_t inChannels, std::int64_t outChannels, std::int64_t kernelSize, std::int64_t stride,
                           std::int64_t dilation, std::int64_t groups, bool hasBias)
    : conv(inChannels, outChannels, kernelSize, groups, hasBias), padAmount(dilation * (kernelSize - 1)), kernelSize(kernelSize),
      stride(stride), dilation(dilation), groups(groups)
{
    registerChild("conv", conv);
}

ggml_tensor* CausalConv1d::forward(ggml_context* ctx0, ggml_tensor* x) const
{
    ggml_tensor* cur = padAmount > 0 ? ggml_pad_ext(ctx0, x, static_cast<int>(padAmount), 0, 0, 0, 0, 0, 0, 0) : x;
    ggml_tensor* w = asFloat(ctx0, conv.weight.tensor());  // [K, in / groups, out]
    const std::int64_t outChannels = w->ne[2];
    if (groups > 1) {
        // depthwise: ssm_conv is exactly a causal depthwise cross-correlation, [T + K − 1, C] → [C, T]
        cur = ggml_ssm_conv(ctx0, cur, ggml_reshape_2d(ctx0, w, w->ne[0], outChannels));
        if (conv.bias.tensor()) cur = ggml_add(ctx0, cur, conv.bias.tensor());
        return transposed(ctx0, cur);
    }
    // im2col into F32 (ggml_conv_1d would round it through F16), then one matrix product
    ggml_tensor* cols = ggml_im2col(ctx0, w, cur, static_cast<int>(stride), 0, 0, 0, static_cast<int>(dilation), 0, false,
                                    GGML_TYPE_F32);  // [in·K, T']
    cur = ggml_mul_mat(ctx0, ggml_reshape_2d(ctx0, cols, cols->ne[0], cols->ne[1]),
                       ggml_reshape_2d(ctx0, w, w->ne[0] * w->ne[1], outChannels));  // [T', out]
    if (conv.bias.tensor()) cur = ggml_add(ctx0, cur, perChannel(ctx0, conv.bias.tensor()));
    return cur;
}

CausalTransposeConv1d::CausalTransposeConv1d(std::int64_t inChannels, std::int64_t outChannels, std::int64_t kernelSize,
                                             std::int64_t stride, bool hasBias)
    : conv(inChannels, outChannels, kernelSize, hasBias), trimRight(kernelSize - stride), kernelSize(kernelSize), stride(stride)
{
    registerChild("conv", conv);
}

ggml_tensor* CausalTransposeConv1d::forward(ggml_context* ctx0, ggml_tensor* x) const
{
    ggml_tensor* cur;
    const std::int64_t n_tokens = x->ne[0];
    if (columnWeight && kernelSize == 2 * stride) {
        // Output frame j·s + r (r < s) takes tap r of input j and tap s + r of input j − 1; the
        // last s positions, which only input T − 1 reaches, are the ones trimmed.
        const std::int64_t outChannels = columnWeight->ne[1] / kernelSize;
        ggml_tensor* cols = ggml_mul_mat(ctx0, columnWeight, transposed(ctx0, x));  // [K · out, T]
        cols = ggml_reshape_3d(ctx0, cols, kernelSize, outChannels, n_tokens);
        const std::size_t fs = sizeof(float);
        ggml_tensor* head = ggml_view_3d(ctx0, cols, stride, outChannels, n_tokens, cols->nb[1], cols->nb[2], 0);
        cur = ggml_permute(ctx0, head, 0, 2, 1, 3);  // [s, T, out]
        if (n_tokens > 1) {
            ggml_tensor* tail = ggml_view_3d(ctx0, cols, stride, outChannels, n_tokens - 1, cols->nb[1], cols->nb[2], stride * fs);
            tail = ggml_cont(ctx0, ggml_permute(ctx0, tail, 0, 2, 1, 3));   // [s, T − 1, out]
            tail = ggml_pad_ext(ctx0, tail, 0, 0, 1, 0, 0, 0, 0, 0);        // shifted one frame later
            cur = ggml_add(ctx0, tail, cur);
        } else {
            cur = ggml_cont(ctx0, cur);
        }
        cur = ggml_reshape_2d(ctx0, cur, stride * n_tokens, outChannels);
    } else {
        // ggml's CPU kernel takes padding 0 and dilation 1 only: [T, in] → [(T − 1)·s + K, out]
        cur = ggml_conv_transpose_1d(ctx0, asFloat(ctx0, conv.weight.tensor()), x, static_cast<int>(stride), 0, 1);
        if (trimRight >= 1) cur = ggml_view_2d(ctx0, cur, cur->ne[0] - trimRight, cur->ne[1], cur->nb[1], 0);
    }
    if (conv.bias.tensor()) cur = ggml_add(ctx0, cur, perChannel(ctx0, conv.bias.tensor()));
    else if (!ggml_is_contiguous(cur)) cur = ggml_cont(ctx0, cur);
    return cur;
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
    ggml_tensor* frequency = ggml_exp(ctx0, perChannel(ctx0, alpha.tensor()));                    // [1, C]
    ggml_tensor* inverseMagnitude = ggml_exp(ctx0, ggml_neg(ctx0, perChannel(ctx0, beta.tensor())));  // 1 / exp(beta)
    ggml_tensor* wave = ggml_sqr(ctx0, ggml_sin(ctx0, ggml_mul(ctx0, x, frequency)));
    return ggml_add(ctx0, x, ggml_mul(ctx0, wave, inverseMagnitude));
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
    ggml_tensor* cur = transposed(ctx0, dwConv.forward(ctx0, x));  // [dim, T]
    cur = norm.forward(ctx0, cur);
    cur = ggml_gelu_erf(ctx0, pwConv1.forward(ctx0, cur));  // exact GELU
    cur = layerScale.forward(ctx0, pwConv2.forward(ctx0, cur));
    return ggml_add(ctx0, x, transposed(ctx0, cur));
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
    ggml_tensor* cur = conv1.forward(ctx0, snake1.forward(ctx0, x));
    cur = conv2.forward(ctx0, snake2.forward(ctx0, cur));
    return ggml_add(ctx0, x, cur);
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
    ggml_tensor* cur = upsample.forward(ctx0, snake.forward(ctx0, x));
    for (const auto& unit : residualUnits) cur = unit->forward(ctx0, cur);
    return cur;
}
