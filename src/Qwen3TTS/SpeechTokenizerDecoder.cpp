/*
 * Decodes codec frames into audio samples by building a ggml graph for each item and running it on
 * a CPU backend. The graph looks up and sums the codes, passes them through a convolution and a
 * transformer, then upsamples in stages to one value per sample. uploadWeights must succeed before
 * decoding, since it creates the backend and hands the upsamplers their kernels; compileDecoder
 * also needs that backend. Long input is cut into windows with left context, and each window goes
 * through the same validation and graph path as a whole clip. The backend, the weights and the
 * optional graph allocator are shared by successive calls.
 */
#include "Qwen3TTS/SpeechTokenizerDecoder.h"

#include "base/ComputeThreads.h"

#include <ggml-cpu.h>

#include <algorithm>
#include <numeric>

namespace {

constexpr std::int64_t kWarmUpFrames = 35;  // one chunk of 25 after 10 frames of context
// One limit sizes both the tensor metadata arena and the graph, so a configuration that builds
// more nodes than this needs a larger value.
constexpr std::size_t kGraphNodes = 4096;

// Gives the channel width at each block boundary, one more entry than there are blocks. A
// decoderDim of 1536 with four rates yields 1536, 768, 384, 192, 96; the last one is the width
// finalSnake and finalConv work on.
std::vector<std::int64_t> decoderChannels(const SpeechTokenizerDecoderConfig& config)
{
    std::vector<std::int64_t> channels{config.decoderDim};
    for (std::size_t i = 0; i < config.upsampleRates.size(); ++i) channels.push_back(channels.back() / 2);
    return channels;
}

// A ratio absent from the configuration counts as 1, which gives that upsampler stride 1 and
// kernel 2.
std::int64_t ratio(const SpeechTokenizerDecoderConfig& config, std::size_t i)
{
    return i < config.upsamplingRatios.size() ? config.upsamplingRatios[i] : 1;
}

}  // namespace

CodecFrames CodecFrames::slice(std::int64_t start, std::int64_t end) const
{
    // The range is not checked here: callers must keep 0 ≤ start ≤ end ≤ frames, as decodeChunked
    // does by clamping both ends.
    CodecFrames out{batch, groups, end - start, {}};
    out.codes.reserve(static_cast<std::size_t>(batch * groups * out.frames));
    for (std::int64_t b = 0; b < batch; ++b)
        for (std::int64_t g = 0; g < groups; ++g)
            for (std::int64_t t = start; t < end; ++t) out.codes.push_back(at(b, g, t));
    return out;
}

CodecFrames CodecFrames::item(std::int64_t index) const
{
    // An item's codes are contiguous, so one range copy is enough: with 16 groups of 35 frames,
    // item 1 starts at 1 · 16 · 35 = 560.
    const auto first = codes.begin() + static_cast<std::ptrdiff_t>(index * groups * frames);
    return CodecFrames{1, groups, frames, std::vector<std::int32_t>(first, first + static_cast<std::ptrdiff_t>(groups * frames))};
}

std::string DecoderError::errorDescription() const
{
    switch (kind) {
    case Kind::InvalidCodes: return "Invalid codec frames: " + message;
    case Kind::ComputeFailed: return "Speech decoding failed: " + message;
    }
    return message;
}

// Everything needed for one graph run. The tensors and the graph live inside meta, which is
// declared before ctx so that it is destroyed after it, and must not be resized once the context
// exists.
struct SpeechTokenizerDecoder::Graph {
    std::vector<std::uint8_t> meta;
    ggml_context_ptr ctx;
    ggml_cgraph* gf = nullptr;
    ggml_tensor* codes = nullptr;
    ggml_tensor* positions = nullptr;
    ggml_tensor* samples = nullptr;
};

// Kernels of the two pre-upsamplers are twice their stride. A thread count of 0 or less selects
// computeThreads(); the count is stored here and reaches the backend in uploadWeights.
SpeechTokenizerDecoder::SpeechTokenizerDecoder(const SpeechTokenizerDecoderConfig& config, int threads)
    : config(config), splitRVQ(config), preConv(config.hiddenSize, config.latentDim, 3, 1, 1, 1, true), transformer(config),
      preUpsample1(config.latentDim, config.latentDim, 2 * ratio(config, 0), ratio(config, 0), true),
      preConvNeXt1(config.latentDim, 4, 7),
      preUpsample2(config.latentDim, config.latentDim, 2 * ratio(config, 1), ratio(config, 1), true),
      preConvNeXt2(config.latentDim, 4, 7), inputConv(config.latentDim, config.decoderDim, 7, 1, 1, 1, true),
      finalSnake(decoderChannels(config).back()), finalConv(decoderChannels(config).back(), 1, 7, 1, 1, 1, true),
      m_threads(threads > 0 ? threads : computeThreads())
{
    registerChild("quantizer", splitRVQ);
    registerChild("pre_conv", preConv);
    registerChild("pre_transformer", transformer);
    registerChild("upsample.0.0", preUpsample1);
    registerChild("upsample.0.1", preConvNeXt1);
    registerChild("upsample.1.0", preUpsample2);
    registerChild("upsample.1.1", preConvNeXt2);
    registerChild("decoder.0", inputConv);
    const auto channels = decoderChannels(config);
    for (std::size_t i = 0; i < config.upsampleRates.size(); ++i) {
        // Block i takes channels[i] and leaves channels[i + 1]. Its registered index is i + 1
        // because index 0 belongs to the input convolution.
        decoderBlocks.push_back(std::make_unique<DecoderBlock>(channels[i], channels[i + 1], config.upsampleRates[i]));
        registerChild("decoder." + std::to_string(i + 1), *decoderBlocks.back());
    }
    // The last two indices follow the blocks of the built-in configuration's four rates.
    registerChild("decoder." + std::to_string(config.upsampleRates.size() + 1), finalSnake);
    registerChild("decoder." + std::to_string(config.upsampleRates.size() + 2), finalConv);
}

SpeechTokenizerDecoder::~SpeechTokenizerDecoder() = default;

Result<void, WeightLoadingError> SpeechTokenizerDecoder::uploadWeights()
{
    // An existing backend is kept, so a repeated upload does not start another one.
    if (!m_backend) m_backend.reset(ggml_backend_cpu_init());
    if (!m_backend) return unexpected(WeightLoadingError{WeightLoadingError::Kind::IncompatibleWeights, "cannot start the CPU backend"});
    // Applies the stored count now, since a setThreads call made before the backend existed could
    // only remember it.
    setThreads(m_threads);
    auto weights = ModuleWeights::upload(*this, m_backend.get());
    if (!weights) return unexpected(std::move(weights).error());
    m_weights.emplace(std::move(weights).value());
    // Runs after the upload because it takes the weights' tensor pointers; another upload has to
    // refresh them in the same way.
    prepareKernels();
    return {};
}

void SpeechTokenizerDecoder::prepareKernels()
{
    for (CausalTransposeConv1d* layer : {&preUpsample1, &preUpsample2}) layer->columnWeight = layer->conv.weight.tensor();
    for (auto& block : decoderBlocks) block->upsample.columnWeight = block->upsample.conv.weight.tensor();
}

void SpeechTokenizerDecoder::setThreads(int threads)
{
    // Zero or a negative count becomes 1 here, unlike in the constructor, where it selects the
    // default.
    m_threads = std::max(1, threads);
    if (m_backend) ggml_backend_cpu_set_n_threads(m_backend.get(), m_threads);
}

ggml_tensor* SpeechTokenizerDecoder::build(ggml_context* ctx0, ggml_tensor* codes, ggml_tensor* positions) const
{
    // one frame per row throughout, ne = [channels, frames]
    ggml_tensor* cur = splitRVQ.forward(ctx0, codes);  // [hidden, T]
    ggml_set_name(cur, "quantized");
    cur = preConv.forwardFrames(ctx0, cur);  // [latent, T]
    cur = transformer.forward(ctx0, cur, positions);
    ggml_set_name(cur, "transformer_out");
    cur = preConvNeXt1.forwardFrames(ctx0, preUpsample1.forwardFrames(ctx0, cur));  // [latent, 2T]
    cur = preConvNeXt2.forwardFrames(ctx0, preUpsample2.forwardFrames(ctx0, cur));  // [latent, 4T]
    cur = inputConv.forwardFrames(ctx0, cur);                                        // [decoderDim, 4T]
    // The two earlier stages turn T frames into 4T, so for 1920 samples per frame the block rates
    // must multiply to 480: 35 frames become 140 and then 67200 samples.
    for (std::size_t i = 0; i < decoderBlocks.size(); ++i) {
        cur = decoderBlocks[i]->forwardFrames(ctx0, cur);
        ggml_format_name(cur, "block_out-%zu", i);
    }
    cur = finalConv.forwardFrames(ctx0, finalSnake.forwardFrames(ctx0, cur));  // [1, T · samples per frame]
    cur = ggml_clamp(ctx0, cur, -1.0f, 1.0f);
    ggml_set_name(cur, "samples");
    return ggml_reshape_1d(ctx0, cur, ggml_nelements(cur));
}

void SpeechTokenizerDecoder::compileDecoder()
{
    // Without a backend there is no buffer type to allocate from, so the decoder stays uncompiled
    // until this is called again after uploadWeights.
    if (!m_backend) return;
    // Creates an empty allocator; its memory is obtained by the first decode that uses it. Calling
    // this again releases what the previous allocator held.
    m_compiled.reset(ggml_gallocr_new(ggml_backend_get_default_buffer_type(m_backend.get())));
}

void SpeechTokenizerDecoder::warmUp()
{
    if (!isCompiled()) return;
    CodecFrames zeros{1, config.numQuantizers, kWarmUpFrames, {}};
    // Code 0 passes the range check for every non-empty codebook, so the zeros run the full graph
    // and size the allocator for a whole window. The result is dropped, including an error.
    zeros.codes.assign(static_cast<std::size_t>(zeros.groups * zeros.frames), 0);
    (void)decode(zeros);
}

Result<std::vector<float>, DecoderError> SpeechTokenizerDecoder::decode(const CodecFrames& frames)
{
    // The size check comes first because at() indexes codes without a bounds check in the loops
    // below.
    if (frames.groups != config.numQuantizers || frames.frames < 1 || frames.batch < 1 ||
        frames.codes.size() != static_cast<std::size_t>(frames.batch * frames.groups * frames.frames))
        return unexpected(DecoderError{DecoderError::Kind::InvalidCodes, "expected " + std::to_string(config.numQuantizers) +
                                                                             " code groups of at least one frame"});
    for (std::int64_t b = 0; b < frames.batch; ++b)
        for (std::int64_t g = 0; g < frames.groups; ++g) {
            // Group 0 is looked up in the semantic codebook and the others in acoustic ones, so
            // the limit depends on the group. An out-of-range code is rejected before it can index
            // a table row.
            const std::int64_t size = g == 0 ? config.semanticCodebookSize : config.acousticCodebookSize;
            for (std::int64_t t = 0; t < frames.frames; ++t) {
                const std::int32_t code = frames.at(b, g, t);
                if (code < 0 || code >= size)
                    return unexpected(DecoderError{DecoderError::Kind::InvalidCodes, "code " + std::to_string(code) + " in group " +
                                                                                         std::to_string(g) + " is outside its codebook"});
            }
        }
    // Weights are set only after the backend has started, so this test also guarantees decodeItem
    // a backend.
    if (!m_weights) return unexpected(DecoderError{DecoderError::Kind::ComputeFailed, "weights are not loaded"});

    std::vector<float> samples;
    // Items run one after another, so graph memory depends on the frame count and not on the batch
    // size. Their samples are appended in item order, which gives [batch][samples].
    for (std::int64_t b = 0; b < frames.batch; ++b) {
        auto item = decodeItem(frames, b);
        if (!item) return item;
        samples.insert(samples.end(), item->begin(), item->end());
    }
    return samples;
}

// Builds the graph afresh on each call because its shapes depend on the number of frames. The
// order is fixed: describe the tensors, allocate them, fill the inputs, compute, then read the
// output.
Result<std::vector<float>, DecoderError> SpeechTokenizerDecoder::decodeItem(const CodecFrames& frames, std::int64_t item)
{
    const std::int64_t n_tokens = frames.frames;
    Graph graph;
    graph.meta.resize(ggml_tensor_overhead() * kGraphNodes + ggml_graph_overhead_custom(kGraphNodes, false));
    // The final true is no_alloc: the arena holds tensor descriptions only, and the data buffers
    // come from the graph allocator below.
    graph.ctx.reset(ggml_init({graph.meta.size(), graph.meta.data(), true}));
    ggml_context* ctx0 = graph.ctx.get();
    graph.codes = ggml_new_tensor_2d(ctx0, GGML_TYPE_I32, n_tokens, config.numQuantizers);
    ggml_set_name(graph.codes, "codes");
    ggml_set_input(graph.codes);
    graph.positions = ggml_new_tensor_1d(ctx0, GGML_TYPE_I32, n_tokens);
    ggml_set_name(graph.positions, "positions");
    ggml_set_input(graph.positions);
    graph.samples = build(ctx0, graph.codes, graph.positions);
    // Marking the output keeps the allocator from reusing its memory for other tensors before the
    // samples are read.
    ggml_set_output(graph.samples);
    graph.gf = ggml_new_graph_custom(ctx0, kGraphNodes, false);
    ggml_build_forward_expand(graph.gf, graph.samples);

    // Declared outside the branch so that a temporary allocator, and the buffer the tensors point
    // into, lives until the samples have been copied out.
    ggml_gallocr_ptr transient;
    ggml_gallocr_t allocator = m_compiled.get();
    if (!allocator) {
        transient.reset(ggml_gallocr_new(ggml_backend_get_default_buffer_type(m_backend.get())));
        allocator = transient.get();
    }
    // Has to precede the tensor writes, since inputs have no memory before this. A kept allocator
    // reuses its buffer when the graph fits and otherwise grows it.
    if (!ggml_gallocr_alloc_graph(allocator, graph.gf))
        return unexpected(DecoderError{DecoderError::Kind::ComputeFailed, "cannot allocate the decoder graph"});

    const CodecFrames one = frames.item(item);
    // Codes are stored as [groups][frames], which is the byte layout of a ggml tensor with ne =
    // [frames, groups], so no transpose is needed.
    ggml_backend_tensor_set(graph.codes, one.codes.data(), 0, ggml_nbytes(graph.codes));
    std::vector<std::int32_t> positions(static_cast<std::size_t>(n_tokens));
    // Positions restart at 0 for each graph, so a window is numbered from its first context frame,
    // not from its place in the clip.
    std::iota(positions.begin(), positions.end(), 0);
    ggml_backend_tensor_set(graph.positions, positions.data(), 0, ggml_nbytes(graph.positions));

    if (ggml_backend_graph_compute(m_backend.get(), graph.gf) != GGML_STATUS_SUCCESS)
        return unexpected(DecoderError{DecoderError::Kind::ComputeFailed, "the decoder graph did not run"});
    std::vector<float> samples(static_cast<std::size_t>(ggml_nelements(graph.samples)));
    ggml_backend_tensor_get(graph.samples, samples.data(), 0, ggml_nbytes(graph.samples));
    return samples;
}

Result<std::vector<float>, DecoderError> SpeechTokenizerDecoder::decodeChunked(const CodecFrames& frames, std::int64_t chunkSize,
                                                                               std::int64_t leftContext)
{
    const std::int64_t total = frames.frames;
    if (chunkSize < 1) return unexpected(DecoderError{DecoderError::Kind::InvalidCodes, "chunk size below 1"});
    // With 25 and 10, clips of up to 35 frames take this path, where no samples need dropping.
    if (chunkSize + leftContext >= total) return decode(frames);

    // Pieces per item, then interleaved back into [batch][samples].
    std::vector<std::vector<float>> items(static_cast<std::size_t>(frames.batch));
    // For 60 frames with 25 and 10, the windows are [0, 25), [15, 50) and [40, 60). Dropping 0, 10
    // and 10 context frames leaves 25, 25 and 10, which join to 60 without overlap.
    for (std::int64_t start = 0; start < total; start += chunkSize) {
        const std::int64_t end = std::min(start + chunkSize, total);
        const std::int64_t contextStart = std::max<std::int64_t>(0, start - leftContext);
        auto piece = decode(frames.slice(contextStart, end));
        if (!piece) return piece;
        // A successful decode implies a batch of at least 1, so the divisor is not zero.
        const std::size_t perItem = piece->size() / static_cast<std::size_t>(frames.batch);
        // Counts context in samples at the fixed 1920 per frame, so the cut is exact only when the
        // configured rates multiply to that: 10 context frames skip 19200 samples.
        const std::size_t skip = static_cast<std::size_t>((start - contextStart) * kSamplesPerFrame);
        if (skip >= perItem) continue;
        // Each piece is itself [batch][samples], so its parts are collected per item; appending
        // whole pieces would mix the items' audio.
        for (std::int64_t b = 0; b < frames.batch; ++b) {
            const auto first = piece->begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(b) * perItem);
            items[static_cast<std::size_t>(b)].insert(items[static_cast<std::size_t>(b)].end(), first + static_cast<std::ptrdiff_t>(skip),
                                                      first + static_cast<std::ptrdiff_t>(perItem));
        }
    }
    std::vector<float> samples;
    for (auto& item : items) samples.insert(samples.end(), item.begin(), item.end());
    return samples;
}

Result<std::vector<float>, DecoderError> SpeechTokenizerDecoder::decodeToSamples(const CodecFrames& frames)
{
    // 25 new frames plus 10 of context equal kWarmUpFrames, so full windows fit the memory that
    // warmUp obtained.
    return decodeChunked(frames, 25, 10);
}

Result<std::vector<std::vector<float>>, DecoderError> SpeechTokenizerDecoder::decodeEachToSamples(const std::vector<CodecFrames>& list)
{
    std::vector<std::vector<float>> out;
    for (const auto& frames : list) {
        // Clips are decoded separately and may differ in length. The first failure ends the call
        // and discards the clips already decoded.
        auto samples = decodeToSamples(frames);
        if (!samples) return unexpected(std::move(samples).error());
        out.push_back(std::move(samples).value());
    }
    return out;
}
