#include "Qwen3TTS/CodecGenerator.h"

#include "Qwen3TTS/TTSWeightLoader.h"

#include <ggml-alloc.h>
#include <ggml-cpu.h>

#include <algorithm>
#include <cstring>

namespace {

// Graph nodes of the largest graph (28 talker layers use about 1,100) with room to spare.
constexpr std::size_t kMaxGraphNodes = 4096;
// Tensors of one cached predictor graph (five layers use about 300).
constexpr std::size_t kPredictorGraphNodes = 1024;
// Positions the talker's graph memory is reserved for at load; a longer prompt grows it once.
constexpr std::int64_t kReservedPrefill = 128;

GenerationError invalid(std::string message) { return {GenerationError::Kind::InvalidInput, std::move(message)}; }

std::vector<float> readFloats(ggml_tensor* t)
{
    std::vector<float> values(static_cast<std::size_t>(ggml_nelements(t)));
    ggml_backend_tensor_get(t, values.data(), 0, ggml_nbytes(t));
    return values;
}

}  // namespace

std::string GenerationError::errorDescription() const
{
    switch (kind) {
    case Kind::Aborted: return "Generation was cancelled";
    case Kind::ContextFull: return "The speech model's context is full: " + message;
    case Kind::InvalidInput: return "Invalid input for the speech model: " + message;
    case Kind::ComputeFailed: return "The speech model could not run: " + message;
    }
    return message;
}

// One graph being built: its metadata context, and the input data to copy in once allocated.
struct CodecGenerator::Graph {
    std::vector<std::uint8_t> meta;  // own metadata memory of a graph that is kept
    ggml_context_ptr ctx;
    ggml_cgraph* gf = nullptr;
    std::vector<std::pair<ggml_tensor*, std::vector<std::uint8_t>>> inputs;
    std::vector<ggml_tensor*> outputs;

    template <typename T>
    ggml_tensor* input(ggml_type type, std::int64_t ne0, std::int64_t ne1, const std::vector<T>& data, const char* name)
    {
        ggml_tensor* t = ggml_new_tensor_2d(ctx.get(), type, ne0, ne1);
        ggml_set_name(t, name);
        ggml_set_input(t);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
        inputs.emplace_back(t, std::vector<std::uint8_t>(bytes, bytes + data.size() * sizeof(T)));
        return t;
    }
    void output(ggml_tensor* t)
    {
        ggml_set_output(t);
        ggml_build_forward_expand(gf, t);
        outputs.push_back(t);
    }
};

CodecGenerator::CodecGenerator(const Qwen3TTSConfig& config, CodecGeneratorParams params)
    : m_params(std::move(params)), m_backend(ggml_backend_cpu_init()), m_talker(config.talker), m_predictor(config.codePredictor),
      m_graphMeta(ggml_tensor_overhead() * kMaxGraphNodes + ggml_graph_overhead_custom(kMaxGraphNodes, false))
{
}

CodecGenerator::~CodecGenerator() = default;

Result<std::unique_ptr<CodecGenerator>, WeightLoadingError> CodecGenerator::load(const std::filesystem::path& modelFolder,
                                                                                 const Qwen3TTSConfig& config, CodecGeneratorParams params)
{
    const auto failure = [](std::string what) {
        return unexpected(WeightLoadingError{WeightLoadingError::Kind::IncompatibleWeights, std::move(what)});
    };
    if (config.codePredictor.numCodeGroups < 2) return failure("the code predictor needs at least two code groups");
    std::unique_ptr<CodecGenerator> generator(new CodecGenerator(config, std::move(params)));
    if (!generator->m_backend) return failure("cannot start the CPU backend");

    if (auto loaded = TTSWeightLoader::loadTalkerAndCodePredictor(generator->m_talker, generator->m_predictor, modelFolder); !loaded)
        return unexpected(std::move(loaded).error());
    for (Module* root : {static_cast<Module*>(&generator->m_talker), static_cast<Module*>(&generator->m_predictor)}) {
        auto weights = ModuleWeights::upload(*root, generator->m_backend.get());
        if (!weights) return unexpected(std::move(weights).error());
        generator->m_weights.push_back(std::move(*weights));
    }

    const TalkerConfig& t = config.talker;
    const CodePredictorConfig& p = config.codePredictor;
    generator->m_talkerCache = KVCache::create(generator->m_backend.get(), static_cast<int>(t.numLayers), t.headDim, t.numKVHeads,
                                               std::max<std::int64_t>(1, generator->m_params.talkerContext), generator->m_params.cacheType);
    generator->m_predictorCache = KVCache::create(generator->m_backend.get(), static_cast<int>(p.numLayers), p.headDim, p.numKVHeads,
                                                  p.numCodeGroups, generator->m_params.cacheType);
    if (!generator->m_talkerCache || !generator->m_predictorCache) return failure("cannot allocate the key/value caches");

    ggml_backend_cpu_set_abort_callback(generator->m_backend.get(), &CodecGenerator::shouldAbort, generator.get());
    generator->setThreads(generator->m_params.threads);
    if (auto reserved = generator->reserve(); !reserved) return failure(reserved.error().errorDescription());
    return generator;
}

bool CodecGenerator::shouldAbort(void* self)
{
    const auto& callback = static_cast<CodecGenerator*>(self)->m_params.abortCallback;
    return callback && callback();
}

void CodecGenerator::setThreads(int threads)
{
    m_params.threads = std::max(1, threads);
    ggml_backend_cpu_set_n_threads(m_backend.get(), m_params.threads);
}

std::size_t CodecGenerator::weightBytes() const
{
    std::size_t total = 0;
    for (const ModuleWeights& w : m_weights) total += w.sizeBytes();
    return total;
}

struct CodecGenerator::PredictorPass {
    Graph graph;
    ggml_gallocr_ptr allocator;
};

CodecGenerator::Graph CodecGenerator::newGraph(std::size_t ownNodes)
{
    Graph graph;
    const std::size_t nodes = ownNodes ? ownNodes : kMaxGraphNodes;
    if (ownNodes) graph.meta.resize(ggml_tensor_overhead() * nodes + ggml_graph_overhead_custom(nodes, false));
    std::vector<std::uint8_t>& meta = ownNodes ? graph.meta : m_graphMeta;
    graph.ctx.reset(ggml_init({meta.size(), meta.data(), true}));
    graph.gf = ggml_new_graph_custom(graph.ctx.get(), nodes, false);
    return graph;
}

AttentionInputs CodecGenerator::attentionInputs(Graph& graph, std::int64_t first, std::int64_t count)
{
    std::vector<std::int32_t> positions(static_cast<std::size_t>(count));
    std::vector<std::int64_t> slots(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        positions[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(first + i);
        slots[static_cast<std::size_t>(i)] = first + i;
    }
    AttentionInputs in;
    in.kvLength = first + count;
    in.positions = graph.input(GGML_TYPE_I32, count, 1, positions, "positions");
    in.slots = graph.input(GGML_TYPE_I64, count, 1, slots, "kv_slots");
    if (count > 1) {
        // One position sees every cached one and needs no mask.
        const std::vector<float> mask = causalMask(count, first);
        std::vector<ggml_fp16_t> half(mask.size());
        ggml_fp32_to_fp16_row(mask.data(), half.data(), static_cast<std::int64_t>(mask.size()));
        in.mask = graph.input(GGML_TYPE_F16, in.kvLength, count, half, "kq_mask");
    }
    return in;
}

CodecGenerator::Graph CodecGenerator::talkerGraph(std::int64_t count)
{
    Graph graph = newGraph();
    const std::vector<float> none(static_cast<std::size_t>(m_talker.config.hiddenSize * count));
    ggml_tensor* embeddings = graph.input(GGML_TYPE_F32, m_talker.config.hiddenSize, count, none, "talker_inputs");
    const AttentionInputs in = attentionInputs(graph, m_talkerCache->length(), count);
    const TalkerModel::Outputs out = m_talker.build(graph.ctx.get(), graph.gf, embeddings, in, *m_talkerCache);
    graph.output(out.logits);
    graph.output(out.hidden);
    return graph;
}

CodecGenerator::Graph CodecGenerator::predictorGraph(std::int64_t count, int generationStep)
{
    Graph graph = newGraph(kPredictorGraphNodes);
    ggml_context* ctx0 = graph.ctx.get();
    ggml_tensor* inputs;
    if (generationStep == 0) {
        // [talker hidden, talker codec embedding of the first code]
        const std::vector<float> hidden(static_cast<std::size_t>(m_predictor.config.hiddenSize));
        ggml_tensor* h = graph.input(GGML_TYPE_F32, m_predictor.config.hiddenSize, 1, hidden, "talker_hidden");
        ggml_tensor* code = graph.input(GGML_TYPE_I32, 1, 1, std::vector<std::int32_t>{0}, "first_code");
        inputs = ggml_concat(ctx0, h, m_talker.embedCodec(ctx0, code), 1);
    } else {
        ggml_tensor* code = graph.input(GGML_TYPE_I32, 1, 1, std::vector<std::int32_t>{0}, "code");
        inputs = m_predictor.embedCode(ctx0, code, generationStep - 1);
    }
    nameTensor(inputs, "predictor_inputs", -1);
    const AttentionInputs in = attentionInputs(graph, m_predictorCache->length(), count);
    graph.output(m_predictor.build(ctx0, graph.gf, inputs, in, *m_predictorCache, generationStep, true));
    return graph;
}

CodecGenerator::Graph CodecGenerator::embedGraph(Table table, std::int64_t count)
{
    Graph graph = newGraph();
    ggml_context* ctx0 = graph.ctx.get();
    ggml_tensor* ids = graph.input(GGML_TYPE_I32, count, 1, std::vector<std::int32_t>(static_cast<std::size_t>(count)), "ids");
    switch (table) {
    case Table::Text: graph.output(m_talker.embedText(ctx0, ids)); break;
    case Table::Codec: graph.output(m_talker.embedCodec(ctx0, ids)); break;
    case Table::ResidualSum: graph.output(m_predictor.embedCodesSum(ctx0, ids)); break;
    }
    return graph;
}

Result<void, GenerationError> CodecGenerator::reserve()
{
    m_talkerAlloc.reset(ggml_gallocr_new(ggml_backend_get_default_buffer_type(m_backend.get())));
    m_embedAlloc.reset(ggml_gallocr_new(ggml_backend_get_default_buffer_type(m_backend.get())));

    // Worst cases: a long prompt against a full cache, the predictor's two-position pass.
    const std::int64_t prefill = std::min(kReservedPrefill, m_talkerCache->capacity());
    m_talkerCache->setLength(m_talkerCache->capacity() - prefill);
    Graph talker = talkerGraph(prefill);
    m_talkerCache->setLength(0);
    Graph text = embedGraph(Table::Text, prefill);
    const GenerationError failed{GenerationError::Kind::ComputeFailed, "cannot reserve graph memory"};
    if (!ggml_gallocr_reserve(m_talkerAlloc.get(), talker.gf) || !ggml_gallocr_reserve(m_embedAlloc.get(), text.gf))
        return unexpected(failed);

    for (int step = 0; step < m_predictor.headCount(); ++step) {
        // Step 0 is the two-position pass over an empty cache; step s adds position s + 1.
        m_predictorCache->setLength(step == 0 ? 0 : step + 1);
        auto pass = std::make_unique<PredictorPass>(PredictorPass{predictorGraph(step == 0 ? 2 : 1, step), {}});
        pass->allocator.reset(ggml_gallocr_new(ggml_backend_get_default_buffer_type(m_backend.get())));
        if (!ggml_gallocr_alloc_graph(pass->allocator.get(), pass->graph.gf)) return unexpected(failed);
        m_predictorPasses.push_back(std::move(pass));
    }
    m_predictorCache->setLength(0);
    return {};
}

Result<void, GenerationError> CodecGenerator::compute(Graph& graph, ggml_gallocr_t allocator)
{
    if (!ggml_gallocr_alloc_graph(allocator, graph.gf))
        return unexpected(GenerationError{GenerationError::Kind::ComputeFailed, "cannot allocate graph memory"});
    return run(graph);
}

Result<void, GenerationError> CodecGenerator::run(Graph& graph)
{
    for (const auto& [tensor, data] : graph.inputs) ggml_backend_tensor_set(tensor, data.data(), 0, data.size());
    switch (ggml_backend_graph_compute(m_backend.get(), graph.gf)) {
    case GGML_STATUS_SUCCESS: return {};
    case GGML_STATUS_ABORTED: return unexpected(GenerationError{GenerationError::Kind::Aborted, {}});
    default: return unexpected(GenerationError{GenerationError::Kind::ComputeFailed, "graph computation failed"});
    }
}

Result<std::vector<float>, GenerationError> CodecGenerator::embed(Table table, std::span<const std::int32_t> ids)
{
    // ggml's row lookup does not check its indices: every id is checked here.
    const std::int64_t limit = table == Table::Text    ? m_talker.config.textVocabSize
                               : table == Table::Codec ? m_talker.config.codecVocabSize
                                                       : m_predictor.config.vocabSize;
    if (ids.empty()) return std::vector<float>{};
    if (table == Table::ResidualSum && static_cast<int>(ids.size()) != m_predictor.headCount())
        return unexpected(invalid("a frame needs " + std::to_string(m_predictor.headCount()) + " residual codes, not "
                                  + std::to_string(ids.size())));
    for (std::int32_t id : ids)
        if (id < 0 || id >= limit) return unexpected(invalid("id " + std::to_string(id) + " outside 0…" + std::to_string(limit - 1)));

    Graph graph = embedGraph(table, static_cast<std::int64_t>(ids.size()));
    graph.inputs[0].second.assign(reinterpret_cast<const std::uint8_t*>(ids.data()),
                                  reinterpret_cast<const std::uint8_t*>(ids.data() + ids.size()));
    if (auto done = compute(graph, m_embedAlloc.get()); !done) return unexpected(std::move(done).error());
    return readFloats(graph.outputs[0]);
}

Result<std::vector<float>, GenerationError> CodecGenerator::embedText(std::span<const std::int32_t> ids) { return embed(Table::Text, ids); }
Result<std::vector<float>, GenerationError> CodecGenerator::embedCodec(std::span<const std::int32_t> ids) { return embed(Table::Codec, ids); }
Result<std::vector<float>, GenerationError> CodecGenerator::embedCodesSum(std::span<const std::int32_t> codes)
{
    return embed(Table::ResidualSum, codes);
}

void CodecGenerator::resetTalker() { m_talkerCache->setLength(0); }

Result<CodecGenerator::TalkerOutput, GenerationError> CodecGenerator::talkerForward(std::span<const float> embeddings)
{
    const std::int64_t hidden = m_talker.config.hiddenSize;
    if (embeddings.empty() || embeddings.size() % static_cast<std::size_t>(hidden) != 0)
        return unexpected(invalid("talker inputs are not whole rows of " + std::to_string(hidden)));
    const auto count = static_cast<std::int64_t>(embeddings.size()) / hidden;
    if (m_talkerCache->length() + count > m_talkerCache->capacity())
        return unexpected(GenerationError{GenerationError::Kind::ContextFull,
                                          std::to_string(m_talkerCache->length() + count) + " positions, room for "
                                              + std::to_string(m_talkerCache->capacity())});

    Graph graph = talkerGraph(count);
    graph.inputs[0].second.assign(reinterpret_cast<const std::uint8_t*>(embeddings.data()),
                                  reinterpret_cast<const std::uint8_t*>(embeddings.data() + embeddings.size()));
    if (auto done = compute(graph, m_talkerAlloc.get()); !done) return unexpected(std::move(done).error());
    m_talkerCache->setLength(m_talkerCache->length() + count);
    return TalkerOutput{count, readFloats(graph.outputs[0]), readFloats(graph.outputs[1])};
}

Result<std::vector<float>, GenerationError> CodecGenerator::predictorBegin(std::span<const float> talkerHidden, std::int32_t firstCode)
{
    if (talkerHidden.size() != static_cast<std::size_t>(m_predictor.config.hiddenSize))
        return unexpected(invalid("the talker's hidden state must have " + std::to_string(m_predictor.config.hiddenSize) + " values"));
    if (firstCode < 0 || firstCode >= m_talker.config.codecVocabSize)
        return unexpected(invalid("first code " + std::to_string(firstCode) + " outside the codec vocabulary"));
    Graph& graph = m_predictorPasses[0]->graph;
    std::memcpy(graph.inputs[1].second.data(), &firstCode, sizeof firstCode);
    m_predictorCache->setLength(0);
    return runPredictorPass(0, talkerHidden.data(), talkerHidden.size_bytes());
}

Result<std::vector<float>, GenerationError> CodecGenerator::predictorStep(std::int32_t code, int generationStep)
{
    if (generationStep < 1 || generationStep >= m_predictor.headCount())
        return unexpected(invalid("generation step " + std::to_string(generationStep) + " outside 1…"
                                  + std::to_string(m_predictor.headCount() - 1)));
    if (code < 0 || code >= m_predictor.config.vocabSize) return unexpected(invalid("code " + std::to_string(code) + " outside the codebook"));
    if (m_predictorCache->length() != generationStep + 1)
        return unexpected(invalid("predictor step " + std::to_string(generationStep) + " out of order"));
    return runPredictorPass(generationStep, &code, sizeof code);
}

// Sets the pass's first input (the talker's hidden state, or the code just drawn) and runs it.
Result<std::vector<float>, GenerationError> CodecGenerator::runPredictorPass(int generationStep, const void* input, std::size_t bytes)
{
    Graph& graph = m_predictorPasses[static_cast<std::size_t>(generationStep)]->graph;
    std::memcpy(graph.inputs[0].second.data(), input, bytes);
    if (auto done = run(graph); !done) return unexpected(std::move(done).error());
    m_predictorCache->setLength(generationStep == 0 ? 2 : m_predictorCache->length() + 1);
    return readFloats(graph.outputs[0]);
}

Result<std::vector<std::int32_t>, GenerationError> CodecGenerator::predictResidualCodes(std::span<const float> talkerHidden,
                                                                                       std::int32_t firstCode,
                                                                                       const SamplingConfig& sampling,
                                                                                       SamplingRandom& random)
{
    auto logits = predictorBegin(talkerHidden, firstCode);
    std::vector<std::int32_t> codes;
    for (int step = 1;; ++step) {
        if (!logits) return unexpected(std::move(logits).error());
        codes.push_back(sampleCodeToken(*logits, sampling, random));
        if (step == m_predictor.headCount()) return codes;
        logits = predictorStep(codes.back(), step);
    }
}
