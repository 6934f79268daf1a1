#pragma once

#include "Qwen3TTS/CodePredictorModel.h"
#include "Qwen3TTS/KVCache.h"
#include "Qwen3TTS/TalkerModel.h"
#include "Qwen3TTS/TokenSampler.h"
#include "base/ComputeThreads.h"
#include "modelsupport/ModuleWeights.h"

#include <ggml-backend.h>
#include <ggml-cpp.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct CodecGeneratorParams {
    int threads = computeThreads();
    // Positions the talker's cache holds: a prompt plus at most 500 generated frames fits.
    std::int64_t talkerContext = 1024;
    ggml_type cacheType = GGML_TYPE_F16;
    // Polled by ggml between graph nodes; true stops the running step with `aborted`.
    std::function<bool()> abortCallback;
};

struct GenerationError {
    enum class Kind {
        Aborted,        // the abort callback answered true
        ContextFull,    // the talker's cache cannot take the new positions
        InvalidInput,   // an id outside its vocabulary, or embeddings of the wrong width
        ComputeFailed,  // ggml could not allocate or run a graph
    };
    Kind kind = Kind::ComputeFailed;
    std::string message;

    std::string errorDescription() const;
};

// The generating half of the speech model on ggml's CPU backend: the talker and the code
// predictor with their weights, their key/value caches and their reserved graph memory. One
// caller at a time; RAII.
//
// Embeddings travel as host floats, row-major [positions][hiddenSize]. The talker appends the
// given positions to its cache; the code predictor starts a fresh cache with each frame.
//
// It holds one sequence, or after setRows(B) a batch of B sequences that advance in lockstep:
// every row has the same length, so positions and masks are shared and only the data differs.
// Inputs and outputs then carry the row as their outermost index ([rows][positions][width]).
class CodecGenerator final {
public:
    // Builds both networks from `config`, fills them from the folder's checkpoints (every tensor
    // required) and allocates caches and graph memory.
    static Result<std::unique_ptr<CodecGenerator>, WeightLoadingError> load(const std::filesystem::path& modelFolder,
                                                                            const Qwen3TTSConfig& config = {},
                                                                            CodecGeneratorParams params = {});
    ~CodecGenerator();
    CodecGenerator(const CodecGenerator&) = delete;
    CodecGenerator& operator=(const CodecGenerator&) = delete;

    const TalkerConfig& talkerConfig() const { return m_talker.config; }
    const CodePredictorConfig& codePredictorConfig() const { return m_predictor.config; }
    void setThreads(int threads);
    void setAbortCallback(std::function<bool()> callback) { m_params.abortCallback = std::move(callback); }

    // Makes the following calls run `rows` sequences side by side, with talker caches of
    // `talkerContext` positions (0: the configured context); both caches start empty. A batch's
    // caches and graph memory live until the next call; 1 returns to the single sequence.
    Result<void, GenerationError> setRows(int rows, std::int64_t talkerContext = 0);
    int rows() const;

    // Text ids through the text embedding and projection; codec ids through the talker's codec
    // embedding; the 15 residual codes of a frame through the predictor's tables, summed.
    Result<std::vector<float>, GenerationError> embedText(std::span<const std::int32_t> ids);
    Result<std::vector<float>, GenerationError> embedCodec(std::span<const std::int32_t> ids);
    Result<std::vector<float>, GenerationError> embedCodesSum(std::span<const std::int32_t> codes);

    struct TalkerOutput {
        std::int64_t positions = 0;
        std::vector<float> logits;  // [rows][positions][codecVocabSize]
        std::vector<float> hidden;  // [rows][positions][hiddenSize], after the final norm
    };
    void resetTalker();
    std::int64_t talkerLength() const;
    // Runs the given positions after the cached ones: causal within them, all cached ones visible.
    Result<TalkerOutput, GenerationError> talkerForward(std::span<const float> embeddings);
    // One position per row whose input is built in the same graph: the text row, plus the talker's
    // codec embedding of the row's previous first code, plus the sum of the predictor's embeddings
    // of its previous residual codes (`residualCodes`: [rows][numCodeGroups − 1]).
    Result<TalkerOutput, GenerationError> talkerStep(std::span<const float> textRows, std::span<const std::int32_t> firstCodes,
                                                     std::span<const std::int32_t> residualCodes);

    // A frame's first predictor pass over [talker hidden, codec embedding of the first code], one
    // hidden state and one code per row: the logits of group 1 ([rows][vocabSize]).
    Result<std::vector<float>, GenerationError> predictorBegin(std::span<const float> talkerHidden, std::span<const std::int32_t> firstCodes);
    Result<std::vector<float>, GenerationError> predictorBegin(std::span<const float> talkerHidden, std::int32_t firstCode)
    {
        return predictorBegin(talkerHidden, std::span<const std::int32_t>(&firstCode, 1));
    }
    // One more position, the code of group `generationStep` of each row embedded by table
    // generationStep − 1: the logits of group generationStep + 1. generationStep runs
    // 1 … numCodeGroups − 2.
    Result<std::vector<float>, GenerationError> predictorStep(std::span<const std::int32_t> codes, int generationStep);
    Result<std::vector<float>, GenerationError> predictorStep(std::int32_t code, int generationStep)
    {
        return predictorStep(std::span<const std::int32_t>(&code, 1), generationStep);
    }
    // The frame's codes of groups 1 … numCodeGroups − 1, each sampled with `sampling`.
    Result<std::vector<std::int32_t>, GenerationError> predictResidualCodes(std::span<const float> talkerHidden, std::int32_t firstCode,
                                                                            const SamplingConfig& sampling, SamplingRandom& random);

    std::size_t weightBytes() const;

private:
    struct Graph;
    struct PredictorPass;
    struct Sequences;

    CodecGenerator(const Qwen3TTSConfig& config, CodecGeneratorParams params);
    enum class Table { Text, Codec, ResidualSum };

    Result<std::unique_ptr<Sequences>, GenerationError> createSequences(int rows, std::int64_t talkerContext);
    Graph newGraph(std::size_t ownNodes = 0);
    struct AttentionData {
        std::vector<std::int32_t> positions;
        std::vector<std::int64_t> slots;
        std::vector<ggml_fp16_t> mask;  // empty: no mask
    };
    // kept: the graph runs again at later positions, so it always has a mask.
    static AttentionData attentionData(std::int64_t first, std::int64_t count, std::int64_t span, bool kept);
    AttentionInputs attentionInputs(Graph& graph, std::int64_t first, std::int64_t count, std::int64_t span, bool kept);
    // span: the cache rows a kept one-position graph attends to; 0 for a graph used once.
    Graph talkerGraph(const Sequences& seq, std::int64_t count, bool fromCodes, std::int64_t span);
    Result<Graph*, GenerationError> stepGraph(bool fromCodes);
    Graph predictorGraph(const Sequences& seq, std::int64_t count, int generationStep);
    Result<void, GenerationError> checkRoom(std::int64_t count) const;
    // Runs a talker graph over `count` new positions; a graph used once is allocated with `allocator`.
    Result<TalkerOutput, GenerationError> runTalker(Graph& graph, std::int64_t count, ggml_gallocr_t allocator);
    Result<void, GenerationError> checkIds(std::span<const std::int32_t> ids, std::int64_t limit, const char* what) const;
    Graph embedGraph(Table table, std::int64_t count);
    Result<void, GenerationError> compute(Graph& graph, ggml_gallocr_t allocator);
    Result<void, GenerationError> run(Graph& graph);
    Result<std::vector<float>, GenerationError> runPredictorPass(int generationStep, const void* input, std::size_t bytes);
    Result<std::vector<float>, GenerationError> embed(Table table, std::span<const std::int32_t> ids);
    static bool shouldAbort(void* self);

    CodecGeneratorParams m_params;
    ggml_backend_ptr m_backend;
    TalkerModel m_talker;
    CodePredictorModel m_predictor;
    std::vector<ModuleWeights> m_weights;
    std::vector<std::uint8_t> m_graphMeta;
    // The single sequence lives as long as the generator; a batch until setRows is called again.
    std::unique_ptr<Sequences> m_single;
    std::unique_ptr<Sequences> m_batch;
    Sequences* m_active = nullptr;
    ggml_gallocr_ptr m_embedAlloc;
};
