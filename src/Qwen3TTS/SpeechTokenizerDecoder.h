#pragma once

#include "Qwen3TTS/DecoderBlocks.h"
#include "Qwen3TTS/DecoderTransformer.h"
#include "Qwen3TTS/ResidualVectorQuantizer.h"
#include "Qwen3TTS/Qwen3TTSConfig.h"
#include "modelsupport/ModuleWeights.h"

#include <ggml-alloc.h>
#include <ggml-backend.h>
#include <ggml-cpp.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Codec codes of `batch` items, row-major [batch][groups][frames] (group 0 first).
struct CodecFrames {
    std::int64_t batch = 1;
    std::int64_t groups = 16;
    std::int64_t frames = 0;
    std::vector<std::int32_t> codes;

    std::int32_t at(std::int64_t item, std::int64_t group, std::int64_t frame) const
    {
        return codes[static_cast<std::size_t>((item * groups + group) * frames + frame)];
    }
    // Frames [start, end) of every item and group.
    CodecFrames slice(std::int64_t start, std::int64_t end) const;
    // One item as a batch of one.
    CodecFrames item(std::int64_t index) const;
};

struct DecoderError {
    enum class Kind {
        InvalidCodes,   // wrong group count, no frames, or a code outside its codebook
        ComputeFailed,  // ggml could not allocate or run the graph
    };
    Kind kind = Kind::ComputeFailed;
    std::string message;

    std::string errorDescription() const;
};

// The speech-tokenizer decoder: codec frames (16 codes, 12.5 per second) to mono 24 kHz samples,
// 1920 per frame, clipped to [−1, 1]. Build it, load() it from the checkpoint below "decoder",
// then uploadWeights(); it then runs on its own CPU backend. One caller at a time.
class SpeechTokenizerDecoder final : public Module {
public:
    // The chunked decode's fixed frame size in samples.
    static constexpr std::int64_t kSamplesPerFrame = 1920;

    explicit SpeechTokenizerDecoder(const SpeechTokenizerDecoderConfig& config, int threads = 0);
    ~SpeechTokenizerDecoder() override;

    // Moves the loaded parameters into backend memory; every required parameter must be loaded.
    Result<void, WeightLoadingError> uploadWeights();
    void setThreads(int threads);

    // The whole decode path for one item: codes I32 [T, numQuantizers] (row g = group g),
    // positions I32 [T] holding 0 … T − 1 → samples [T × samples per frame], clipped.
    ggml_tensor* build(ggml_context* ctx0, ggml_tensor* codes, ggml_tensor* positions) const;

    // Keeps graph memory reserved for the 35-frame window between calls, so the pieces of a
    // chunked decode reuse it instead of allocating anew.
    void compileDecoder();
    bool isCompiled() const { return m_compiled != nullptr; }
    // Decodes 35 frames of zeros once when compiled; nothing otherwise.
    void warmUp();

    // [batch][T × 1920] samples.
    Result<std::vector<float>, DecoderError> decode(const CodecFrames& frames);
    Result<std::vector<float>, DecoderError> decodeCompiled(const CodecFrames& frames) { return decode(frames); }
    // Windows of `chunkSize` frames, each after up to `leftContext` frames whose samples are dropped;
    // one pass when chunkSize + leftContext ≥ T.
    Result<std::vector<float>, DecoderError> decodeChunked(const CodecFrames& frames, std::int64_t chunkSize, std::int64_t leftContext);
    // decodeChunked with 25 and 10.
    Result<std::vector<float>, DecoderError> decodeToSamples(const CodecFrames& frames);
    Result<std::vector<std::vector<float>>, DecoderError> decodeEachToSamples(const std::vector<CodecFrames>& list);

    const SpeechTokenizerDecoderConfig config;
    SplitResidualVectorQuantizer splitRVQ;
    CausalConv1d preConv;
    DecoderTransformer transformer;
    CausalTransposeConv1d preUpsample1;
    ConvNeXtBlock preConvNeXt1;
    CausalTransposeConv1d preUpsample2;
    ConvNeXtBlock preConvNeXt2;
    CausalConv1d inputConv;
    std::vector<std::unique_ptr<DecoderBlock>> decoderBlocks;
    SnakeBeta finalSnake;
    CausalConv1d finalConv;

private:
    struct Graph;
    Result<std::vector<float>, DecoderError> decodeItem(const CodecFrames& frames, std::int64_t item);
    // Hands the upsamplers their loaded kernels.
    void prepareKernels();

    int m_threads;
    ggml_backend_ptr m_backend;
    std::optional<ModuleWeights> m_weights;
    ggml_gallocr_ptr m_compiled;  // reserved graph memory, kept while compiled
};
