#pragma once

#include "Qwen3TTS/DecoderBlocks.h"
#include "Qwen3TTS/Qwen3TTSConfig.h"
#include "modelsupport/RMSNorm.h"

#include <memory>
#include <vector>

// The small causal transformer between the quantizer and the upsampling stages. Activations are
// channel-innermost here, ne = [width, T]; it keeps no cache (the decoder always sees whole
// windows).
class DecoderTransformerAttention final : public Module {
public:
    DecoderTransformerAttention(std::int64_t width, std::int64_t numHeads, std::int64_t headDim, float ropeBase);

    // x [width, T], positions I32 [T] → [width, T]; causal over the T positions.
    ggml_tensor* forward(ggml_context* ctx0, ggml_tensor* x, ggml_tensor* positions) const;

    std::int64_t numHeads;
    std::int64_t headDim;
    float scale;
    float ropeBase;
    Linear qProj;
    Linear kProj;
    Linear vProj;
    Linear oProj;
};

class DecoderTransformerLayer final : public Module {
public:
    explicit DecoderTransformerLayer(const SpeechTokenizerDecoderConfig& config);

    ggml_tensor* forward(ggml_context* ctx0, ggml_tensor* x, ggml_tensor* positions) const;

    DecoderTransformerAttention selfAttn;
    Linear gateProj;
    Linear upProj;
    Linear downProj;
    RMSNorm norm1;
    RMSNorm norm2;
    LayerScale attnLayerScale;
    LayerScale mlpLayerScale;
};

class DecoderTransformer final : public Module {
public:
    explicit DecoderTransformer(const SpeechTokenizerDecoderConfig& config);

    // [latentDim, T] → [latentDim, T]
    ggml_tensor* forward(ggml_context* ctx0, ggml_tensor* x, ggml_tensor* positions) const;

    Linear inputProj;
    std::vector<std::unique_ptr<DecoderTransformerLayer>> layers;
    RMSNorm norm;
    Linear outputProj;
};
