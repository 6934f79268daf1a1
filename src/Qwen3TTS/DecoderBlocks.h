#pragma once

#include "modelsupport/Conv1d.h"
#include "modelsupport/ConvTransposed1d.h"
#include "modelsupport/LayerNorm.h"
#include "modelsupport/Linear.h"

#include <array>
#include <memory>

// The convolutional building blocks of the speech-tokenizer decoder. Every block is causal:
// output position t reads input positions up to t only (for the upsamplers: up to the input
// frame t belongs to). Sub-modules are registered under their checkpoint names, so a block
// loads from "<prefix>.<name>…" as stored.
//
// Graph layouts: forward() takes activations time-innermost, ne = [T, channels] (one item), the
// layout ggml's transposed convolution reads and writes. forwardFrames() takes them
// channel-innermost, ne = [channels, T], one frame per row: there a convolution's columns are
// whole-row copies, its product keeps the layout, and no transposes are needed between layers. The
// decoder runs the frame layout throughout, with every kernel reordered once at load into the
// matrix that layout multiplies (and kept only in that form); forward() wraps forwardFrames() in
// two transposes.

// A convolution padded on the left only, by dilation × (kernel − 1). Dense (groups 1) or
// depthwise (groups = in = out channels).
class CausalConv1d final : public Module {
public:
    CausalConv1d(std::int64_t inChannels, std::int64_t outChannels, std::int64_t kernelSize, std::int64_t stride,
                 std::int64_t dilation, std::int64_t groups, bool hasBias);

    // [T, in] → [T', out]; T' = T with stride 1.
    ggml_tensor* forward(ggml_context* ctx0, ggml_tensor* x) const;
    // [in, T] → [out, T']; `residual` ([out, T'] or null) is added to the output in the same pass.
    ggml_tensor* forwardFrames(ggml_context* ctx0, ggml_tensor* x, ggml_tensor* residual = nullptr) const;

    Conv1d conv;  // channels-innermost kernel, ne = [in / groups, kernel, out]
    std::int64_t padAmount;
    std::int64_t kernelSize;
    std::int64_t stride;
    std::int64_t dilation;
    std::int64_t groups;
};

// A transposed convolution whose last kernel − stride positions are dropped.
class CausalTransposeConv1d final : public Module {
public:
    CausalTransposeConv1d(std::int64_t inChannels, std::int64_t outChannels, std::int64_t kernelSize, std::int64_t stride, bool hasBias);

    // [T, in] → [T × stride, out] whenever kernel > stride.
    ggml_tensor* forward(ggml_context* ctx0, ggml_tensor* x) const;
    // [in, T] → [out, T × stride]
    ggml_tensor* forwardFrames(ggml_context* ctx0, ggml_tensor* x) const;

    ConvTransposed1d conv;  // channels-innermost kernel, ne = [in, out, kernel]
    std::int64_t trimRight;
    std::int64_t kernelSize;
    std::int64_t stride;
    // The loaded kernel, set by the owner after upload. With it and kernel = 2 · stride the layer
    // is one matrix product and an overlap-add of two halves; without it, ggml's transposed-
    // convolution kernel, which reorders the whole kernel on one thread at every call.
    ggml_tensor* columnWeight = nullptr;
};

// x + sin²(exp(alpha) · x) / exp(beta), per channel; alpha and beta are stored as logarithms.
class SnakeBeta final : public Module {
public:
    explicit SnakeBeta(std::int64_t channels);

    // [T, channels] → [T, channels]
    ggml_tensor* forward(ggml_context* ctx0, ggml_tensor* x) const;
    // [channels, T] → [channels, T]
    ggml_tensor* forwardFrames(ggml_context* ctx0, ggml_tensor* x) const;

    Parameter alpha;  // (1, 1, channels)
    Parameter beta;
};

// A learned per-channel factor. Its parameter is registered by the owner under the owner's name.
class LayerScale final : public Module {
public:
    explicit LayerScale(std::int64_t channels);

    // Any layout whose innermost axis is `channels`.
    ggml_tensor* forward(ggml_context* ctx0, ggml_tensor* x) const;

    Parameter scale;  // (1, 1, channels)
};

class ConvNeXtBlock final : public Module {
public:
    ConvNeXtBlock(std::int64_t dim, std::int64_t expansion, std::int64_t kernelSize);

    // [T, dim] → [T, dim]
    ggml_tensor* forward(ggml_context* ctx0, ggml_tensor* x) const;
    // [dim, T] → [dim, T]
    ggml_tensor* forwardFrames(ggml_context* ctx0, ggml_tensor* x) const;

    CausalConv1d dwConv;
    LayerNorm norm;
    Linear pwConv1;
    Linear pwConv2;
    LayerScale layerScale;
};

class DecoderResidualUnit final : public Module {
public:
    DecoderResidualUnit(std::int64_t channels, std::int64_t dilation);

    // [T, channels] → [T, channels]
    ggml_tensor* forward(ggml_context* ctx0, ggml_tensor* x) const;
    // [channels, T] → [channels, T]
    ggml_tensor* forwardFrames(ggml_context* ctx0, ggml_tensor* x) const;

    SnakeBeta snake1;
    CausalConv1d conv1;
    SnakeBeta snake2;
    CausalConv1d conv2;
};

class DecoderBlock final : public Module {
public:
    DecoderBlock(std::int64_t inChannels, std::int64_t outChannels, std::int64_t stride);

    // [T, in] → [T × stride, out]
    ggml_tensor* forward(ggml_context* ctx0, ggml_tensor* x) const;
    // [in, T] → [out, T × stride]
    ggml_tensor* forwardFrames(ggml_context* ctx0, ggml_tensor* x) const;

    SnakeBeta snake;
    CausalTransposeConv1d upsample;
    std::array<std::unique_ptr<DecoderResidualUnit>, 3> residualUnits;  // dilations 1, 3, 9
};

// Helpers shared by the decoder's graph code.
namespace DecoderGraph {

// [a, b] → [b, a], contiguous.
ggml_tensor* transposed(ggml_context* ctx0, ggml_tensor* x);
// SnakeBeta's wave sin²(v) for |v| < kFastSineLimit (larger arguments take std::sin), close to
// std::sin and branch-free, so a fixed-size block of it vectorises. With j the integer nearest
// v / π, sin²(v) = sin²(r) for r = v − j·π in [−π/2, π/2] (π split in three parts, the first
// exact in any product with j < 2¹⁶), then the Taylor series of sin to r¹³ (truncation < 1e−9).
constexpr float kFastSineLimit = 1.0e5f;
inline float sineSquared(float v)
{
    constexpr float kInversePi = 0.318309886183790671f;
    constexpr float kRound = 12582912.0f;  // 1.5 · 2²³: adding and subtracting it rounds to an integer
    const float j = (v * kInversePi + kRound) - kRound;
    const float r = ((v - j * 3.140625f) - j * 9.67502593994140625e-4f) - j * 1.509957990978376432e-7f;
    const float r2 = r * r;
    const float p = 1.6059043836821614e-10f;
    const float sine = r + r * r2 * (-1.6666666666666667e-1f +
                                     r2 * (8.3333333333333333e-3f +
                                           r2 * (-1.9841269841269841e-4f +
                                                 r2 * (2.7557319223985891e-6f + r2 * (-2.5052108385441719e-8f + r2 * p)))));
    return sine * sine;
}

}  // namespace DecoderGraph
