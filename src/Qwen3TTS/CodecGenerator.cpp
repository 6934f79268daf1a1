/*
 * Runs two models on ggml's CPU backend: the talker yields logits and a hidden state, and the
 * predictor turns that hidden state and a first code into the frame's other codes. Graphs are
 * built with zeroed host-side inputs, which are filled and then uploaded by run; a successful
 * talker or predictor pass then advances its cache length. Passes act on the active set of
 * sequences, which setRows switches between a permanent single row and a batch. A frame goes
 * through a talker call, predictorBegin and predictorStep 1, 2 and so on in order, and talkerStep
 * feeds the finished frame back.
 */
#include "Qwen3TTS/CodecGenerator.h"

#include "Qwen3TTS/TTSWeightLoader.h"

#include <ggml-alloc.h>
#include <ggml-cpu.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Graph nodes of the largest graph (28 talker layers use about 1,100) with room to spare.
constexpr std::size_t kMaxGraphNodes = 4096;
// Tensors of one cached predictor graph (five layers use about 300).
constexpr std::size_t kPredictorGraphNodes = 1024;
// Positions the talker's graph memory is reserved for at load; a longer prompt grows it once.
constexpr std::int64_t kReservedPrefill = 128;

GenerationError invalid(std::string message) { return {GenerationError::Kind::InvalidInput, std::move(message)}; }

// Copies a computed tensor to host memory. It must be F32: ggml_nbytes(t) bytes go into a vector
// that has one float per element.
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
    // Host copies of the inputs, uploaded on each run. Callers address them by index, so the order
    // of the input() calls is part of the contract between a graph's builder and its user.
    std::vector<std::pair<ggml_tensor*, std::vector<std::uint8_t>>> inputs;
    std::vector<ggml_tensor*> outputs;

    // Creates a named input tensor and keeps a byte copy of `data` for it. `data` must hold ne0 *
    // ne1 * ne2 elements of the size `type` has, because callers later copy real values over these
    // bytes and run uploads as many bytes as are stored.
    template <typename T>
    ggml_tensor* input(ggml_type type, std::int64_t ne0, std::int64_t ne1, const std::vector<T>& data, const char* name,
                       std::int64_t ne2 = 1)
    {
        ggml_tensor* t = ggml_new_tensor_3d(ctx.get(), type, ne0, ne1, ne2);
        ggml_set_name(t, name);
        ggml_set_input(t);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
        inputs.emplace_back(t, std::vector<std::uint8_t>(bytes, bytes + data.size() * sizeof(T)));
        return t;
    }
    void output(ggml_tensor* t)
    {
        // The output flag stops the graph allocator from giving this tensor's memory to later
        // nodes, so the result can still be read after the compute.
        ggml_set_output(t);
        ggml_build_forward_expand(gf, t);
        outputs.push_back(t);
    }
};

// m_graphMeta is sized once for the largest graph and shared by the graphs that are not kept, so
// only the latest of those may be used.
CodecGenerator::CodecGenerator(const Qwen3TTSConfig& config, CodecGeneratorParams params)
    : m_params(std::move(params)), m_backend(ggml_backend_cpu_init()), m_talker(config.talker), m_predictor(config.codePredictor),
      m_graphMeta(ggml_tensor_overhead() * kMaxGraphNodes + ggml_graph_overhead_custom(kMaxGraphNodes, false))
{
}

CodecGenerator::~CodecGenerator() = default;

// Reads the weights, uploads them, then reserves graph memory and creates the single-row
// sequences, so that a lack of memory for these shows at load. An early return destroys the
// half-built generator.
Result<std::unique_ptr<CodecGenerator>, WeightLoadingError> CodecGenerator::load(const std::filesystem::path& modelFolder,
                                                                                 const Qwen3TTSConfig& config, CodecGeneratorParams params)
{
    const auto failure = [](std::string what) {
        return unexpected(WeightLoadingError{WeightLoadingError::Kind::IncompatibleWeights, std::move(what)});
    };
    // With one group there would be no head and no residual table: predictorPasses would be empty
    // and the sum of residual embeddings a null tensor.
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

    // ggml polls this callback while it computes. The raw pointer stays valid when the generator
    // is returned, since only the unique_ptr moves and not the object it owns.
    ggml_backend_cpu_set_abort_callback(generator->m_backend.get(), &CodecGenerator::shouldAbort, generator.get());
    generator->setThreads(generator->m_params.threads);

    // Embedding graphs: reserved for a long prompt's text.
    generator->m_embedAlloc.reset(ggml_gallocr_new(ggml_backend_get_default_buffer_type(generator->m_backend.get())));
    // The ids are still zeros here; reserving looks only at the graph's shapes.
    Graph text = generator->embedGraph(Table::Text, kReservedPrefill);
    if (!ggml_gallocr_reserve(generator->m_embedAlloc.get(), text.gf)) return failure("cannot reserve graph memory");
    auto single = generator->createSequences(1, generator->m_params.talkerContext);
    if (!single) return failure(single.error().errorDescription());
    generator->m_single = std::move(single).value();
    // m_active owns nothing: it points at m_single or, after setRows, at m_batch.
    generator->m_active = generator->m_single.get();
    return generator;
}

// Static to fit ggml's C callback type; `self` is the generator registered in load. Without a
// callback, computations run to the end.
bool CodecGenerator::shouldAbort(void* self)
{
    const auto& callback = static_cast<CodecGenerator*>(self)->m_params.abortCallback;
    return callback && callback();
}

void CodecGenerator::setThreads(int threads)
{
    // Zero or a negative count becomes one thread, and the stored parameter is the corrected
    // value.
    m_params.threads = std::max(1, threads);
    ggml_backend_cpu_set_n_threads(m_backend.get(), m_params.threads);
}

std::size_t CodecGenerator::weightBytes() const
{
    std::size_t total = 0;
    for (const ModuleWeights& w : m_weights) total += w.sizeBytes();
    return total;
}

// A graph and the allocator whose buffer its tensors point into. They are kept together because
// the graph cannot run once that buffer is gone.
struct CodecGenerator::PredictorPass {
    Graph graph;
    ggml_gallocr_ptr allocator;
};

// What a set of side-by-side sequences owns: both caches, the talker's graph memory, and the
// predictor's passes, which have the same shapes in every frame: one graph per generation step,
// built and allocated once, only its inputs set per pass.
struct CodecGenerator::Sequences {
    // Number of sequences, the third dimension of the embedding tensors. It is built into the kept
    // graphs, so another row count needs another Sequences.
    int rows = 1;
    std::unique_ptr<KVCache> talkerCache;
    std::unique_ptr<KVCache> predictorCache;
    ggml_gallocr_ptr talkerAlloc;
    std::vector<std::unique_ptr<PredictorPass>> predictorPasses;
    // The talker's one-position graphs (input given, input built from codes): kept from step to
    // step and rebuilt only when the cache outgrows the span they attend to.
    struct Step {
        std::unique_ptr<Graph> graph;
        ggml_gallocr_ptr allocator;
        // Cache rows the graph attends to; 0 marks a graph that must be rebuilt before use.
        std::int64_t span = 0;
    };
    // Index 0 takes ready embeddings (talkerForward), index 1 builds them from codes (talkerStep).
    std::array<Step, 2> steps;
};

// With ownNodes 0 the graph is built in the shared m_graphMeta and overwrites the metadata of the
// one built there before. A positive count gives it memory of its own, which a graph needs to
// outlive the next build.
CodecGenerator::Graph CodecGenerator::newGraph(std::size_t ownNodes)
{
    Graph graph;
    const std::size_t nodes = ownNodes ? ownNodes : kMaxGraphNodes;
    if (ownNodes) graph.meta.resize(ggml_tensor_overhead() * nodes + ggml_graph_overhead_custom(nodes, false));
    std::vector<std::uint8_t>& meta = ownNodes ? graph.meta : m_graphMeta;
    // The last argument is no_alloc: the context holds metadata only, and tensor data comes from a
    // graph allocator. The context keeps a raw pointer into `meta`; moving the Graph is fine, as a
    // moved vector keeps its buffer, but resizing `meta` after this point would break it.
    graph.ctx.reset(ggml_init({meta.size(), meta.data(), true}));
    graph.gf = ggml_new_graph_custom(graph.ctx.get(), nodes, false);
    return graph;
}

// Positions first … first + count − 1 written to the same cache rows, attending to the first `span`
// rows of the cache. Columns past the new positions are masked (-1e9 is −∞ in F16, so ggml's
// attention skips them): a kept graph with a wider span gives the same result as an exact one.
CodecGenerator::AttentionData CodecGenerator::attentionData(std::int64_t first, std::int64_t count, std::int64_t span, bool kept)
{
    AttentionData data;
    for (std::int64_t i = 0; i < count; ++i) {
        data.positions.push_back(static_cast<std::int32_t>(first + i));
        data.slots.push_back(first + i);
    }
    // A mask is needed when several positions must not see later ones, when the span covers rows
    // not yet written, or when the graph is kept and will be refilled with a mask later.
    if (kept || count > 1 || span > first + count) {
        std::vector<float> mask(static_cast<std::size_t>(span * count), -1e9f);
        const std::vector<float> causal = causalMask(count, first);
        // Widens each causal row from first + count columns to span columns. With first 10, count
        // 2 and span 64, row 1 is copied from offset 12 to offset 64, and its columns 12 to 63
        // keep -1e9.
        for (std::int64_t r = 0; r < count; ++r)
            std::copy_n(causal.begin() + r * (first + count), first + count, mask.begin() + r * span);
        data.mask.resize(mask.size());
        ggml_fp32_to_fp16_row(mask.data(), data.mask.data(), static_cast<std::int64_t>(mask.size()));
    }
    return data;
}

AttentionInputs CodecGenerator::attentionInputs(Graph& graph, std::int64_t first, std::int64_t count, std::int64_t span, bool kept)
{
    const AttentionData data = attentionData(first, count, span, kept);
    AttentionInputs in;
    in.kvLength = span;
    // stepGraph finds these inputs again by name, so the three names must match the ones it
    // compares with.
    in.positions = graph.input(GGML_TYPE_I32, count, 1, data.positions, "positions");
    in.slots = graph.input(GGML_TYPE_I64, count, 1, data.slots, "kv_slots");
    // One position that sees every cached one needs no mask, unless the graph is kept for later
    // positions, which a mask keeps from the rows not yet written.
    if (!data.mask.empty()) in.mask = graph.input(GGML_TYPE_F16, span, count, data.mask, "kq_mask");
    return in;
}

// Builds a talker pass over `count` positions that start at the cache's current length. Input 0
// takes the complete embeddings or, with fromCodes, only the text part, to which the graph adds
// the embeddings of the previous frame's codes. With span 0 the graph sees exactly the rows up to
// its last position and lives in the shared metadata memory.
CodecGenerator::Graph CodecGenerator::talkerGraph(const Sequences& seq, std::int64_t count, bool fromCodes, std::int64_t span)
{
    // A kept step graph (span > 0) needs metadata memory of its own.
    Graph graph = newGraph(span > 0 ? kMaxGraphNodes : 0);
    ggml_context* ctx0 = graph.ctx.get();
    const std::int64_t hidden = m_talker.config.hiddenSize;
    const std::int64_t rows = seq.rows;
    // The zeros only fix the size of the host copy; the callers put the real values in before the
    // graph runs.
    const std::vector<float> none(static_cast<std::size_t>(hidden * count * rows));
    ggml_tensor* embeddings = graph.input(GGML_TYPE_F32, hidden, count, none, fromCodes ? "talker_text" : "talker_inputs", rows);
    if (fromCodes) {
        // (text + codec embedding of the first code) + the sum of the residual codes' embeddings
        // in group order: the order of the host-side sum, so both give the same bits. Residual
        // codes arrive group-major ([group][row]): each group's ids are one contiguous view.
        const auto groups = static_cast<std::size_t>(m_predictor.headCount());
        const std::vector<std::int32_t> zeros(static_cast<std::size_t>(rows) * groups);
        // This becomes input 1 and the residual codes input 2; talkerStep fills them by these
        // indices.
        ggml_tensor* first = graph.input(GGML_TYPE_I32, rows, 1, std::vector<std::int32_t>(static_cast<std::size_t>(rows)), "previous_code");
        ggml_tensor* residual = graph.input(GGML_TYPE_I32, rows, static_cast<std::int64_t>(groups), zeros, "previous_residual_codes");
        ggml_tensor* sum = nullptr;
        for (std::size_t g = 0; g < groups; ++g) {
            ggml_tensor* one = m_predictor.embedCode(ctx0, ggml_view_1d(ctx0, residual, rows, g * residual->nb[1]), static_cast<int>(g));
            sum = sum ? ggml_add(ctx0, sum, one) : one;
        }
        const auto column = [&](ggml_tensor* t) { return ggml_reshape_3d(ctx0, t, hidden, 1, rows); };
        embeddings = ggml_add(ctx0, ggml_add(ctx0, embeddings, column(m_talker.embedCodec(ctx0, first))), column(sum));
    }
    const std::int64_t first = seq.talkerCache->length();
    // With span 0 the maximum picks first + count, the exact length; a kept graph passes its wider
    // span and gets a mask in any case.
    const AttentionInputs in = attentionInputs(graph, first, count, std::max(span, first + count), span > 0);
    const TalkerModel::Outputs out = m_talker.build(ctx0, graph.gf, nameTensor(embeddings, "talker_embeddings", -1), in, *seq.talkerCache);
    // runTalker reads output 0 as the logits and output 1 as the hidden states, so this order must
    // stay.
    graph.output(out.logits);
    graph.output(out.hidden);
    return graph;
}

// Builds the pass of one generation step. The predictor cache's length must be set beforehand:
// positions and slots are taken from it here and are not refilled later, so the graph is only
// valid at that same length.
CodecGenerator::Graph CodecGenerator::predictorGraph(const Sequences& seq, std::int64_t count, int generationStep)
{
    Graph graph = newGraph(kPredictorGraphNodes);
    ggml_context* ctx0 = graph.ctx.get();
    const std::int64_t hidden = m_predictor.config.hiddenSize;
    const std::int64_t rows = seq.rows;
    const std::vector<std::int32_t> codes(static_cast<std::size_t>(rows));
    ggml_tensor* inputs;
    if (generationStep == 0) {
        // [talker hidden, talker codec embedding of the first code]
        const std::vector<float> none(static_cast<std::size_t>(hidden * rows));
        ggml_tensor* h = graph.input(GGML_TYPE_F32, hidden, 1, none, "talker_hidden", rows);
        ggml_tensor* code = graph.input(GGML_TYPE_I32, rows, 1, codes, "first_code");
        // Joined along dimension 1, the hidden state is position 0 and the code's embedding
        // position 1 of each row, so `count` must be 2. The reshape also requires the talker's
        // embeddings to be as wide as the predictor's.
        inputs = ggml_concat(ctx0, h, ggml_reshape_3d(ctx0, m_talker.embedCodec(ctx0, code), hidden, 1, rows), 1);
    } else {
        ggml_tensor* code = graph.input(GGML_TYPE_I32, rows, 1, codes, "code");
        // The code fed in at step s belongs to group s, whose table has index s - 1; the pass then
        // uses head s for group s + 1.
        inputs = ggml_reshape_3d(ctx0, m_predictor.embedCode(ctx0, code, generationStep - 1), hidden, 1, rows);
    }
    nameTensor(inputs, "predictor_inputs", -1);
    const std::int64_t first = seq.predictorCache->length();
    const AttentionInputs in = attentionInputs(graph, first, count, first + count, false);
    // Only the last position predicts a new code, so at step 0 the hidden state's own position
    // never reaches the head.
    graph.output(m_predictor.build(ctx0, graph.gf, inputs, in, *seq.predictorCache, generationStep, true));
    return graph;
}

// Builds a lookup graph for `count` ids. For the residual sum, `count` must equal the number of
// predictor heads, since one id is read per table; embed checks this.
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

// Allocates what `rows` parallel sequences need and returns it with both caches at length 0. A
// talker context below 1 is raised to 1, and on failure the partly built set is freed.
Result<std::unique_ptr<CodecGenerator::Sequences>, GenerationError> CodecGenerator::createSequences(int rows, std::int64_t talkerContext)
{
    const TalkerConfig& t = m_talker.config;
    const CodePredictorConfig& p = m_predictor.config;
    auto seq = std::make_unique<Sequences>();
    seq->rows = rows;
    seq->talkerCache = KVCache::create(m_backend.get(), static_cast<int>(t.numLayers), t.headDim, t.numKVHeads,
                                       std::max<std::int64_t>(1, talkerContext), m_params.cacheType, rows);
    // The capacity is exact: step 0 writes two positions and each later step one. With 16 groups
    // there are 15 heads, so 2 + 14 = 16 positions.
    seq->predictorCache = KVCache::create(m_backend.get(), static_cast<int>(p.numLayers), p.headDim, p.numKVHeads, p.numCodeGroups,
                                          m_params.cacheType, rows);
    const GenerationError failed{GenerationError::Kind::ComputeFailed, "cannot reserve graph memory"};
    if (!seq->talkerCache || !seq->predictorCache)
        return unexpected(GenerationError{GenerationError::Kind::ComputeFailed, "cannot allocate the key/value caches"});

    // Worst case of the talker: a long prompt against a full cache.
    seq->talkerAlloc.reset(ggml_gallocr_new(ggml_backend_get_default_buffer_type(m_backend.get())));
    const std::int64_t prefill = std::min(kReservedPrefill, seq->talkerCache->capacity());
    // Moves the length near the end so that the measured graph attends to the whole cache. With
    // capacity 2048 and a prefill of 128, positions 1920 to 2047 attend to all 2048 rows.
    seq->talkerCache->setLength(seq->talkerCache->capacity() - prefill);
    Graph talker = talkerGraph(*seq, prefill, false, 0);
    // Only the graph's construction needed the false length; real sequences must start at position
    // 0.
    seq->talkerCache->setLength(0);
    if (!ggml_gallocr_reserve(seq->talkerAlloc.get(), talker.gf)) return unexpected(failed);

    for (int step = 0; step < m_predictor.headCount(); ++step) {
        // Step 0 is the two-position pass over an empty cache; step s adds position s + 1.
        seq->predictorCache->setLength(step == 0 ? 0 : step + 1);
        auto pass = std::make_unique<PredictorPass>(PredictorPass{predictorGraph(*seq, step == 0 ? 2 : 1, step), {}});
        pass->allocator.reset(ggml_gallocr_new(ggml_backend_get_default_buffer_type(m_backend.get())));
        // These graphs are allocated and not just reserved: they stay in place, and
        // runPredictorPass only sets inputs and computes. Each has its own allocator, so no pass
        // overwrites another's tensors.
        if (!ggml_gallocr_alloc_graph(pass->allocator.get(), pass->graph.gf)) return unexpected(failed);
        seq->predictorPasses.push_back(std::move(pass));
    }
    seq->predictorCache->setLength(0);
    return seq;
}

// Starts over with `rows` empty sequences. The old batch and the single row's history are dropped
// first, so if creating the new batch fails, the empty single row is left active.
Result<void, GenerationError> CodecGenerator::setRows(int rows, std::int64_t talkerContext)
{
    if (rows < 1) return unexpected(invalid("a batch needs at least one row"));
    // Redirected before the batch is freed, so m_active does not dangle.
    m_active = m_single.get();
    m_batch.reset();
    m_single->talkerCache->setLength(0);
    // One row of default context reuses m_single. A positive talkerContext gets a set of its own
    // even for one row; zero or less means the default.
    if (rows == 1 && talkerContext <= 0) return {};
    auto batch = createSequences(rows, talkerContext > 0 ? talkerContext : m_params.talkerContext);
    if (!batch) return unexpected(std::move(batch).error());
    m_batch = std::move(batch).value();
    m_active = m_batch.get();
    return {};
}

int CodecGenerator::rows() const { return m_active->rows; }

// For graphs built anew for each call. Allocating places the tensors in the allocator's reused
// buffer, so the results of the graph before it must have been read by then.
Result<void, GenerationError> CodecGenerator::compute(Graph& graph, ggml_gallocr_t allocator)
{
    if (!ggml_gallocr_alloc_graph(allocator, graph.gf))
        return unexpected(GenerationError{GenerationError::Kind::ComputeFailed, "cannot allocate graph memory"});
    return run(graph);
}

// Runs a graph whose tensors already have memory. All inputs are uploaded each time, even
// unchanged ones, because ggml may reuse an input's memory for later nodes during the compute.
Result<void, GenerationError> CodecGenerator::run(Graph& graph)
{
    for (const auto& [tensor, data] : graph.inputs) ggml_backend_tensor_set(tensor, data.data(), 0, data.size());
    switch (ggml_backend_graph_compute(m_backend.get(), graph.gf)) {
    case GGML_STATUS_SUCCESS: return {};
    // This is the status ggml gives when shouldAbort returned true; callers can tell a
    // cancellation from a failure by its kind.
    case GGML_STATUS_ABORTED: return unexpected(GenerationError{GenerationError::Kind::Aborted, {}});
    default: return unexpected(GenerationError{GenerationError::Kind::ComputeFailed, "graph computation failed"});
    }
}

// Stops at the first id outside the range; `limit` itself is excluded, so with a limit of 2048 the
// id 2047 passes and 2048 does not.
Result<void, GenerationError> CodecGenerator::checkIds(std::span<const std::int32_t> ids, std::int64_t limit, const char* what) const
{
    // ggml's row lookup does not check its indices: every id is checked here.
    for (std::int32_t id : ids)
        if (id < 0 || id >= limit)
            return unexpected(invalid(std::string(what) + " " + std::to_string(id) + " outside 0…" + std::to_string(limit - 1)));
    return {};
}

// Looks ids up with a graph used once. Text and codec ids give one vector each, one after another
// in the order of the ids; the residual sum gives a single vector for the whole frame.
Result<std::vector<float>, GenerationError> CodecGenerator::embed(Table table, std::span<const std::int32_t> ids)
{
    const std::int64_t limit = table == Table::Text    ? m_talker.config.textVocabSize
                               : table == Table::Codec ? m_talker.config.codecVocabSize
                                                       : m_predictor.config.vocabSize;
    // Returns early so that no graph with a zero-length tensor is built.
    if (ids.empty()) return std::vector<float>{};
    if (table == Table::ResidualSum && static_cast<int>(ids.size()) != m_predictor.headCount())
        return unexpected(invalid("a frame needs " + std::to_string(m_predictor.headCount()) + " residual codes, not "
                                  + std::to_string(ids.size())));
    if (auto ok = checkIds(ids, limit, "id"); !ok) return unexpected(std::move(ok).error());

    Graph graph = embedGraph(table, static_cast<std::int64_t>(ids.size()));
    // Replaces the placeholder zeros with the real ids; the sizes agree because the graph was
    // built for ids.size().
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

// The next talker pass writes from position 0 again. The kept step graphs stay, as stepGraph
// refills or rebuilds them to suit the new length.
void CodecGenerator::resetTalker() { m_active->talkerCache->setLength(0); }

std::int64_t CodecGenerator::talkerLength() const { return m_active->talkerCache->length(); }

// Runs the talker on ready embeddings, appended to what the cache holds. The floats are ordered by
// sequence, then position: all positions of sequence 0 come first, then those of sequence 1. One
// position goes through the kept step graph, more through a graph built for this call.
Result<CodecGenerator::TalkerOutput, GenerationError> CodecGenerator::talkerForward(std::span<const float> embeddings)
{
    const std::int64_t width = m_talker.config.hiddenSize * m_active->rows;
    if (embeddings.empty() || embeddings.size() % static_cast<std::size_t>(width) != 0)
        return unexpected(invalid("talker inputs are not whole rows of " + std::to_string(m_talker.config.hiddenSize) + " for each of "
                                  + std::to_string(m_active->rows) + " sequences"));
    // With a hidden size of 1024 and two sequences, the width is 2048, so 6144 floats are three
    // positions for each sequence.
    const auto count = static_cast<std::int64_t>(embeddings.size()) / width;
    if (auto room = checkRoom(count); !room) return unexpected(std::move(room).error());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(embeddings.data());
    if (count == 1) {
        auto graph = stepGraph(false);
        if (!graph) return unexpected(std::move(graph).error());
        std::memcpy((*graph)->inputs[0].second.data(), bytes, embeddings.size_bytes());
        // No allocator is passed, because a step graph already has its memory.
        return runTalker(**graph, 1, nullptr);
    }
    Graph graph = talkerGraph(*m_active, count, false, 0);
    graph.inputs[0].second.assign(bytes, bytes + embeddings.size_bytes());
    return runTalker(graph, count, m_active->talkerAlloc.get());
}

// Feeds a finished frame back as the next position and lets the graph sum the text row and the
// code embeddings. Sizes, ids and room are checked before the kept graph's inputs are touched.
Result<CodecGenerator::TalkerOutput, GenerationError> CodecGenerator::talkerStep(std::span<const float> textRows,
                                                                                 std::span<const std::int32_t> firstCodes,
                                                                                 std::span<const std::int32_t> residualCodes)
{
    const auto rows = static_cast<std::size_t>(m_active->rows);
    const auto groups = static_cast<std::size_t>(m_predictor.headCount());
    if (textRows.size() != rows * static_cast<std::size_t>(m_talker.config.hiddenSize) || firstCodes.size() != rows
        || residualCodes.size() != rows * groups)
        return unexpected(invalid("a talker step needs one text row, one first code and " + std::to_string(groups)
                                  + " residual codes for each of " + std::to_string(rows) + " sequences"));
    // The first code comes from the talker's vocabulary and the residual codes from the
    // predictor's, so each has its own limit.
    if (auto ok = checkIds(firstCodes, m_talker.config.codecVocabSize, "code"); !ok) return unexpected(std::move(ok).error());
    if (auto ok = checkIds(residualCodes, m_predictor.config.vocabSize, "residual code"); !ok) return unexpected(std::move(ok).error());

    if (auto room = checkRoom(1); !room) return unexpected(std::move(room).error());
    auto kept = stepGraph(true);
    if (!kept) return unexpected(std::move(kept).error());
    Graph& graph = **kept;
    std::memcpy(graph.inputs[0].second.data(), textRows.data(), textRows.size_bytes());
    std::memcpy(graph.inputs[1].second.data(), firstCodes.data(), firstCodes.size_bytes());
    auto* byGroup = reinterpret_cast<std::int32_t*>(graph.inputs[2].second.data());
    // Callers give the codes as [row][group], the graph wants [group][row]. With 2 rows and 15
    // groups, the code of row 1, group index 3 moves from index 18 to index 7.
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t g = 0; g < groups; ++g) byGroup[g * rows + r] = residualCodes[r * groups + g];
    return runTalker(graph, 1, nullptr);
}

Result<void, GenerationError> CodecGenerator::checkRoom(std::int64_t count) const
{
    // Checked before a graph is built: its cache views must lie inside the cache.
    const KVCache& cache = *m_active->talkerCache;
    // The cache may be filled exactly: at capacity 2048, one position fits at length 2047 and is
    // refused at 2048.
    if (cache.length() + count <= cache.capacity()) return {};
    return unexpected(GenerationError{GenerationError::Kind::ContextFull,
                                      std::to_string(cache.length() + count) + " positions, room for " + std::to_string(cache.capacity())});
}

// The kept one-position graph of the active sequences for the cache's next position: rebuilt
// when the cache has outgrown its span (every 64 positions), else only its positions refilled.
Result<CodecGenerator::Graph*, GenerationError> CodecGenerator::stepGraph(bool fromCodes)
{
    constexpr std::int64_t kSpanStep = 64;
    Sequences::Step& step = m_active->steps[fromCodes ? 1 : 0];
    const KVCache& cache = *m_active->talkerCache;
    const std::int64_t first = cache.length();
    // The next multiple of 64 above `first`, capped at the capacity: lengths 0 to 63 give 64,
    // length 64 gives 128. checkRoom must have passed, or at a full cache the new position would
    // lie outside the span.
    const std::int64_t span = std::min(cache.capacity(), (first + kSpanStep) / kSpanStep * kSpanStep);
    if (!step.graph || step.span != span) {
        // Cleared until the new graph has memory, so a failed allocation leads to a rebuild on the
        // next call and not to a run of an unallocated graph.
        step.span = 0;
        step.graph = std::make_unique<Graph>(talkerGraph(*m_active, 1, fromCodes, span));
        if (!step.allocator) step.allocator.reset(ggml_gallocr_new(ggml_backend_get_default_buffer_type(m_backend.get())));
        if (!ggml_gallocr_alloc_graph(step.allocator.get(), step.graph->gf))
            return unexpected(GenerationError{GenerationError::Kind::ComputeFailed, "cannot allocate graph memory"});
        step.span = span;
    }
    // Passing `kept` as true always yields a mask, of the same size as the one the graph was built
    // with.
    const AttentionData data = attentionData(first, 1, span, true);
    // Matched by name because the indices differ: the codes variant has two more inputs ahead of
    // these. The embeddings and codes are left for the caller to fill.
    for (auto& input : step.graph->inputs) {
        const std::string name = ggml_get_name(input.first);
        std::vector<std::uint8_t>& bytes = input.second;
        const auto fill = [&](const auto& values) {
            const auto* begin = reinterpret_cast<const std::uint8_t*>(values.data());
            bytes.assign(begin, begin + values.size() * sizeof(values[0]));
        };
        if (name == "positions") fill(data.positions);
        else if (name == "kv_slots") fill(data.slots);
        else if (name == "kq_mask") fill(data.mask);
    }
    return step.graph.get();
}

// Computes a talker graph and returns its results. An allocator is given for a graph built for
// this call; null means the graph already has memory.
Result<CodecGenerator::TalkerOutput, GenerationError> CodecGenerator::runTalker(Graph& graph, std::int64_t count, ggml_gallocr_t allocator)
{
    KVCache& cache = *m_active->talkerCache;
    auto done = allocator ? compute(graph, allocator) : run(graph);
    if (!done) return unexpected(std::move(done).error());
    // Advanced only after success, so an aborted or failed pass leaves the length as it was and
    // the next call writes the same positions again.
    cache.setLength(cache.length() + count);
    return TalkerOutput{count, readFloats(graph.outputs[0]), readFloats(graph.outputs[1])};
}

// Starts a frame: empties the predictor cache, runs the two-position step 0 and returns the logits
// for group 1, one row after another. It may be called at any time and abandons an unfinished
// frame.
Result<std::vector<float>, GenerationError> CodecGenerator::predictorBegin(std::span<const float> talkerHidden,
                                                                         std::span<const std::int32_t> firstCodes)
{
    const auto rows = static_cast<std::size_t>(m_active->rows);
    if (talkerHidden.size() != rows * static_cast<std::size_t>(m_predictor.config.hiddenSize) || firstCodes.size() != rows)
        return unexpected(invalid("the predictor needs a hidden state of " + std::to_string(m_predictor.config.hiddenSize)
                                  + " values and a first code for each of " + std::to_string(rows) + " sequences"));
    if (auto ok = checkIds(firstCodes, m_talker.config.codecVocabSize, "first code"); !ok) return unexpected(std::move(ok).error());
    Graph& graph = m_active->predictorPasses[0]->graph;
    // Input 1 is set here because runPredictorPass fills only input 0, the hidden states.
    std::memcpy(graph.inputs[1].second.data(), firstCodes.data(), firstCodes.size_bytes());
    m_active->predictorCache->setLength(0);
    return runPredictorPass(0, talkerHidden.data(), talkerHidden.size_bytes());
}

Result<std::vector<float>, GenerationError> CodecGenerator::predictorStep(std::span<const std::int32_t> codes, int generationStep)
{
    if (generationStep < 1 || generationStep >= m_predictor.headCount())
        return unexpected(invalid("generation step " + std::to_string(generationStep) + " outside 1…"
                                  + std::to_string(m_predictor.headCount() - 1)));
    if (codes.size() != static_cast<std::size_t>(m_active->rows))
        return unexpected(invalid("a predictor step needs one code for each of " + std::to_string(m_active->rows) + " sequences"));
    if (auto ok = checkIds(codes, m_predictor.config.vocabSize, "code"); !ok) return unexpected(std::move(ok).error());
    // Step 0 leaves two positions and each step adds one, so step s needs s + 1: two before step
    // 1, four before step 3. A skipped or repeated step is refused, as its graph has fixed
    // positions that would not match the cache.
    if (m_active->predictorCache->length() != generationStep + 1)
        return unexpected(invalid("predictor step " + std::to_string(generationStep) + " out of order"));
    return runPredictorPass(generationStep, codes.data(), codes.size_bytes());
}

// Sets the pass's first input (the talker's hidden states, or the codes just drawn) and runs it.
Result<std::vector<float>, GenerationError> CodecGenerator::runPredictorPass(int generationStep, const void* input, std::size_t bytes)
{
    Graph& graph = m_active->predictorPasses[static_cast<std::size_t>(generationStep)]->graph;
    // `bytes` must equal the size of input 0; both callers make sure of it by checking their
    // element counts against the rows.
    std::memcpy(graph.inputs[0].second.data(), input, bytes);
    if (auto done = run(graph); !done) return unexpected(std::move(done).error());
    KVCache& cache = *m_active->predictorCache;
    // Reached only after a successful run, so predictorStep can be called again with the same step
    // after an abort.
    cache.setLength(generationStep == 0 ? 2 : cache.length() + 1);
    return readFloats(graph.outputs[0]);
}

// Draws all residual codes of one frame, feeding each code into the step that predicts the next.
// The logits are sampled as a single row, so this is for one active sequence.
Result<std::vector<std::int32_t>, GenerationError> CodecGenerator::predictResidualCodes(std::span<const float> talkerHidden,
                                                                                       std::int32_t firstCode,
                                                                                       const SamplingConfig& sampling,
                                                                                       SamplingRandom& random)
{
    auto logits = predictorBegin(talkerHidden, firstCode);
    std::vector<std::int32_t> codes;
    for (int step = 1;; ++step) {
        // Checks the result of predictorBegin on the first round and of predictorStep on later
        // ones.
        if (!logits) return unexpected(std::move(logits).error());
        codes.push_back(sampleCodeToken(*logits, sampling, random));
        // The last code is returned without another predictor pass: 15 heads mean 15 draws but
        // only steps 1 to 14 after predictorBegin.
        if (step == m_predictor.headCount()) return codes;
        logits = predictorStep(codes.back(), step);
    }
}
