#pragma once

#include "Qwen3TTS/CodecGenerator.h"
#include "Qwen3TTS/Qwen3TTSConfig.h"
#include "Qwen3TTS/SpeechTokenizerDecoder.h"
#include "Qwen3TTS/TokenSampler.h"
#include "modelsupport/HuggingFaceDownloader.h"
#include "modelsupport/Qwen3Tokenizer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The failures the streaming form reports.
struct TTSError {
    enum class Kind { UnknownLanguage, TokenizerNotLoaded, GenerationFailed };
    Kind kind = Kind::GenerationFailed;
    std::string detail;  // the language, or what failed

    std::string errorDescription() const;
};

// Why a model could not be loaded: the download's, the tokenizer's or the weights' own text.
struct ModelLoadError {
    std::string message;
    // A failed download, or a cache folder that cannot be used: what the downloader said, for a
    // screen to tell in its user's language.
    std::optional<HuggingFaceDownloader::DownloadError> download = std::nullopt;
    std::string errorDescription() const { return message; }
};

struct TTSAudioChunk {
    std::vector<float> samples;
    int sampleRate = 24000;
    std::int64_t frameIndex = 0;   // first frame of the chunk
    std::int64_t totalFrames = 0;  // frames generated so far, this chunk's last included
    bool isFinal = false;
    double elapsedTime = 0;        // seconds from the start of generation
};

class Qwen3TTSModel;

// A stream of chunks produced on its own thread. next() blocks until a chunk arrives; it returns
// nothing once the stream has ended, and the error when the producer failed. Destroying or
// terminating the stream stops generation at the producer's next step and waits for it.
class TTSAudioStream final {
public:
    ~TTSAudioStream();
    TTSAudioStream(const TTSAudioStream&) = delete;
    TTSAudioStream& operator=(const TTSAudioStream&) = delete;

    std::optional<Result<TTSAudioChunk, TTSError>> next();
    void terminate();

private:
    friend class Qwen3TTSModel;
    TTSAudioStream() = default;

    std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<TTSAudioChunk> m_chunks;
    std::optional<TTSError> m_error;
    bool m_finished = false;
    bool m_terminated = false;  // the termination flag the producer polls
    std::thread m_producer;
};

// The loaded speech model: talker and code predictor (CodecGenerator), decoder, speaker tables
// and tokenizer. Progress, warnings and timings are printed to standard output. Calls on one
// model are made one at a time; a running stream counts as a call until its producer ends.
class Qwen3TTSModel final {
public:
    using ProgressHandler = std::function<void(const std::string& status, double fraction)>;
    using CancelCheck = std::function<bool()>;

    // Finds or downloads both repositories in the speech-model cache, loads them with the
    // built-in configuration (or `config`, for checkpoints of other sizes) and warms the model up,
    // reporting progress. Raising `cancel` ends a download under way promptly and skips the
    // loading; the error then says the download was cancelled.
    static Result<std::unique_ptr<Qwen3TTSModel>, ModelLoadError> fromPretrained(const std::string& modelRepo,
                                                                                 const std::string& tokenizerRepo,
                                                                                 const ProgressHandler& progress = {}, int threads = 0,
                                                                                 const Qwen3TTSConfig& config = {},
                                                                                 const std::atomic<bool>* cancel = nullptr);
    // The loading steps after the downloads, from two folders and a given configuration.
    static Result<std::unique_ptr<Qwen3TTSModel>, ModelLoadError> fromFolders(const std::filesystem::path& modelFolder,
                                                                              const std::filesystem::path& tokenizerFolder,
                                                                              const Qwen3TTSConfig& config, const ProgressHandler& progress = {},
                                                                              int threads = 0);
    // The speaker tables of a "config.json"; nothing when it has none. Fails when the file cannot be
    // read or is not JSON.
    static Result<std::optional<SpeakerConfig>, ModelLoadError> loadSpeakerConfig(const std::filesystem::path& configFile);

    const Qwen3TTSConfig config;
    std::optional<SpeakerConfig> speakerConfig;

    std::vector<std::string> speakerNames() const;
    void setTokenizer(std::unique_ptr<Qwen3Tokenizer> tokenizer) { m_tokenizer = std::move(tokenizer); }
    bool hasTokenizer() const { return m_tokenizer != nullptr; }
    // Draws are reproducible per seed.
    void setSeed(std::uint64_t seed) { m_random = SamplingRandom(seed); }
    void setThreads(int threads);
    SpeechTokenizerDecoder& codecDecoder() { return *m_decoder; }

    struct ResolvedSpeaker {
        std::optional<std::int32_t> speakerId;
        std::string language;
    };
    ResolvedSpeaker resolveSpeaker(const std::optional<std::string>& speaker, const std::string& language) const;

    // Mono samples at 24 kHz in [−1, 1]; empty when nothing was generated, on cancellation or on
    // failure (which is printed). Never throws.
    std::vector<float> synthesize(const std::string& text, const std::string& language, const std::optional<std::string>& speaker,
                                  const std::optional<std::string>& instruct, const SamplingConfig& sampling,
                                  const CancelCheck& shouldCancel = {});
    std::unique_ptr<TTSAudioStream> synthesizeStream(const std::string& text, const std::string& language,
                                                     const std::optional<std::string>& speaker, const std::optional<std::string>& instruct,
                                                     const SamplingConfig& sampling, const StreamingConfig& streaming,
                                                     const CancelCheck& shouldCancel = {});
    // The producer behind a stream, run on the caller's thread: hands each chunk to `yield`.
    Result<void, TTSError> produceStream(const std::string& text, const std::string& language, const std::optional<std::string>& speaker,
                                         const std::optional<std::string>& instruct, const SamplingConfig& sampling,
                                         const StreamingConfig& streaming, const CancelCheck& shouldCancel,
                                         const std::function<void(TTSAudioChunk)>& yield);
    // Samples of frames [start, end) of the 16 code lists, decoded after up to `leftContext`
    // earlier frames (and zero frames in front when fewer than 4 would be decoded).
    std::vector<float> decodeFrames(const std::vector<std::vector<std::int32_t>>& groups, std::int64_t start, std::int64_t end,
                                    std::int64_t leftContext);
    // One sample array per text, in the order given; texts are generated shortest first in groups
    // of at most `maxBatchSize`.
    std::vector<std::vector<float>> synthesizeBatch(const std::vector<std::string>& texts, const std::string& language,
                                                    const std::optional<std::string>& instruct, const SamplingConfig& sampling,
                                                    int maxBatchSize);
    // Runs every network once on a short prompt and reserves the decoder's window memory.
    void warmUp();
    // The warning a batch prints when more than 30 % of its row-steps were padding, given each
    // item's frame count in batch order; nothing otherwise.
    static std::optional<std::string> paddingWasteWarning(const std::vector<std::int64_t>& frameCounts);

    ~Qwen3TTSModel();

private:
    struct Prefill {
        std::vector<float> rows;      // [P][H]
        std::vector<float> trailing;  // [R][H]
        std::vector<float> pad;       // [H]
    };
    struct Generation {
        std::vector<std::vector<std::int32_t>> groups;  // 16 lists of codes
        std::vector<std::int32_t> history;              // first codes
        bool endedOnEos = false;
        bool cancelled = false;
    };
    enum class Form { Single, Stream };

    Qwen3TTSModel(const Qwen3TTSConfig& config, std::unique_ptr<CodecGenerator> generator, std::unique_ptr<SpeechTokenizerDecoder> decoder);

    std::vector<std::int32_t> textIds(const std::string& text) const;
    std::vector<std::int32_t> instructionIds(const std::optional<std::string>& instruct) const;
    std::optional<std::string> defaultInstruction(const std::optional<std::string>& instruct) const;
    static std::vector<std::int32_t> codecPrefix(std::int32_t languageId, std::optional<std::int32_t> speakerId);
    Result<Prefill, GenerationError> buildPrefill(const std::vector<std::int32_t>& text, const std::vector<std::int32_t>& prefix,
                                                  const std::vector<std::int32_t>& instruction);
    // The talker loop with the residual codes of each frame; `afterFrame(step, eos)` runs after each
    // step's draw (eos: this step drew end-of-speech).
    Result<void, GenerationError> generate(const Prefill& prefill, const SamplingConfig& sampling, int limit, const CancelCheck& cancel,
                                           Form form, Generation& run, const std::function<void(int step, bool eos)>& afterFrame);
    std::vector<float> decodeGenerated(const Generation& run);
    // One batch of texts, generated side by side (their prompts share one length) and decoded one
    // by one; one sample array per text, in the order given.
    std::vector<std::vector<float>> synthesizeBatchGroup(const std::vector<std::string>& texts, std::int32_t languageId,
                                                         const std::vector<std::int32_t>& instruction, const SamplingConfig& sampling);
    // The talker loop over `rows` prompts at once: prefills [rows][P][H], trailing text rows padded
    // to one length [rows][R][H]. Each item's codes end before its first end-of-speech.
    Result<std::vector<Generation>, GenerationError> generateCodesBatch(int rows, const std::vector<float>& prefills,
                                                                        const std::vector<float>& trailing, std::span<const float> pad,
                                                                        const SamplingConfig& sampling);
    // The residual codes of one frame of every row: [rows][numCodeGroups − 1].
    Result<std::vector<std::int32_t>, GenerationError> predictResidualCodesBatch(std::span<const float> hidden,
                                                                                 std::span<const std::int32_t> firstCodes,
                                                                                 const SamplingConfig& predictorSampling);

    std::unique_ptr<CodecGenerator> m_generator;
    std::unique_ptr<SpeechTokenizerDecoder> m_decoder;
    std::unique_ptr<Qwen3Tokenizer> m_tokenizer;
    SamplingRandom m_random;
};
