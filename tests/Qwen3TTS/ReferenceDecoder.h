#pragma once

#include "Qwen3TTS/Qwen3TTSConfig.h"
#include "modelsupport/SafetensorsFile.h"

#include <cstdint>
#include <string>
#include <vector>

// A plain loop-by-loop implementation of the speech-tokenizer decoder in double precision, read
// straight from a checkpoint's "decoder." names, to check the ggml graphs against. Signals are
// channel-major: [channels][T].
class ReferenceDecoder {
public:
    using Signal = std::vector<std::vector<double>>;  // [channels][T]

    ReferenceDecoder(const WeightMap& weights, SpeechTokenizerDecoderConfig config);

    // codes [16][T] → samples [1920 T], clipped.
    std::vector<double> decode(const std::vector<std::vector<std::int32_t>>& codes) const;

    // The blocks, by checkpoint prefix (without "decoder.").
    Signal causalConv(const Signal& x, const std::string& prefix, std::int64_t dilation, std::int64_t groups) const;
    Signal transposeConv(const Signal& x, const std::string& prefix, std::int64_t stride) const;
    Signal snake(const Signal& x, const std::string& prefix) const;
    Signal convNeXt(const Signal& x, const std::string& prefix) const;
    Signal residualUnit(const Signal& x, const std::string& prefix, std::int64_t dilation) const;
    Signal decoderBlock(const Signal& x, const std::string& prefix, std::int64_t stride) const;
    Signal transformer(const Signal& x) const;  // [latent][T] → [latent][T]

private:
    std::vector<double> array(const std::string& name) const;
    std::vector<std::int64_t> shape(const std::string& name) const;
    bool has(const std::string& name) const;
    // y[o][t] = Σ_i W[o][i] x[i][t] + b[o]
    Signal linear(const Signal& x, const std::string& prefix) const;
    Signal rmsNorm(const Signal& x, const std::string& prefix) const;

    const WeightMap& m_weights;
    SpeechTokenizerDecoderConfig m_config;
};
