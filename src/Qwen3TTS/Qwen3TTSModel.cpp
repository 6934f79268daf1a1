/*
 * Turns text into speech samples. Loading fetches and reads two model folders, then runs a short
 * warm-up. Synthesis builds a prompt of summed text and codec embeddings, draws one first code per
 * frame from the talker, lets the predictor add the residual codes, and decodes the finished
 * frames to audio. The single, streamed and batched paths share the prompt builder but differ in
 * when they decode: at the end, piece by piece on a producer thread, or item by item after a joint
 * run. They all use the model's one generator, decoder and random state, so runs on the same model
 * must not overlap.
 */
#include "Qwen3TTS/Qwen3TTSModel.h"

#include "Qwen3TTS/DecoderWeightLoader.h"
#include "modelsupport/HuggingFaceDownloader.h"
#include "base/RegularFileOpen.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <random>

namespace {

// These ids are spliced in raw beside the tokenizer's output and embedded with it, so they have to
// agree with the vocabulary loaded from vocab.json; nothing here looks them up by name.
constexpr std::int32_t kImStart = 151644;
constexpr std::int32_t kImEnd = 151645;
constexpr std::int32_t kAssistant = 77091;
constexpr std::int32_t kUser = 872;
constexpr std::int32_t kNewline = 198;
constexpr int kMaxFrames = 500;
constexpr std::int64_t kSamplesPerFrame = SpeechTokenizerDecoder::kSamplesPerFrame;
// This rate and the next are fixed here, not read from the configuration. They only turn counts
// into the seconds shown in messages, for example 50 frames / 12.5 = 4.0 s.
constexpr double kSampleRate = 24000.0;
constexpr double kFrameRate = 12.5;
const char* const kDefaultInstruction = "Speak naturally.";
const char* const kCacheFolder = "qwen3-speech";

using Clock = std::chrono::steady_clock;

// The default end point is evaluated at each call, so seconds(start) means the time elapsed until
// now. The steady clock keeps the result from going negative when the wall clock is adjusted.
double seconds(Clock::time_point from, Clock::time_point to = Clock::now())
{
    return std::chrono::duration<double>(to - from).count();
}

// The format must hold exactly one conversion for a double. Output beyond 63 characters is cut off
// by snprintf rather than overrunning the buffer.
std::string fixed(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Flushes after each line, so progress shows up while a long generation is still running. Streamed
// synthesis calls this from its producer thread.
void say(const std::string& line)
{
    std::cout << line << std::endl;
}

// Lowers byte by byte. The lambda takes an unsigned char because passing a negative char to
// tolower is undefined, which would happen for the bytes of non-ASCII UTF-8 text.
std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Counts UTF-8 code points by skipping continuation bytes, those of the form 10xxxxxx. "é" is
// stored as C3 A9; A9 & C0 gives 80 and is skipped, so the result is 1.
std::size_t characterCount(const std::string& text)
{
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A view into a flat row-major matrix, with no bounds check: index 2 at width 1024 starts at
// element 2048. The vector must outlive the span and must not reallocate while the span is in use.
std::span<const float> row(const std::vector<float>& rows, std::int64_t index, std::int64_t width)
{
    return {rows.data() + index * width, static_cast<std::size_t>(width)};
}

// The span must not point into the same vector, because inserting a vector's own range into itself
// is undefined.
void append(std::vector<float>& rows, std::span<const float> more)
{
    rows.insert(rows.end(), more.begin(), more.end());
}

}  // namespace

std::string TTSError::errorDescription() const
{
    switch (kind) {
    case Kind::UnknownLanguage: return "Unknown language '" + detail + "'";
    case Kind::TokenizerNotLoaded: return "Tokenizer not loaded. Call setTokenizer() first.";
    case Kind::GenerationFailed: return "Speech generation failed: " + detail;
    }
    // A kind the switch does not list falls back to the bare detail text.
    return detail;
}

// --- stream ---

TTSAudioStream::~TTSAudioStream()
{
    // The flag has to be set before the join: the producer polls it between frames, so the wait is
    // then for the work in hand and not for the whole utterance. The join also keeps the queue,
    // lock and condition variable alive for as long as the producer touches them.
    terminate();
    if (m_producer.joinable()) m_producer.join();
}

// Only raises a flag for the producer to notice. Chunks already queued can still be read, and a
// reader blocked in next() wakes when the producer delivers or finishes, not through this call.
void TTSAudioStream::terminate()
{
    std::lock_guard lock(m_lock);
    m_terminated = true;
}

// Blocks until there is a chunk or the producer has finished. Queued chunks come first, so audio
// made before a failure is still delivered; then the error is handed out once; after that every
// call returns nothing, which marks the end of the stream.
std::optional<Result<TTSAudioChunk, TTSError>> TTSAudioStream::next()
{
    std::unique_lock lock(m_lock);
    m_ready.wait(lock, [&] { return !m_chunks.empty() || m_finished; });
    if (!m_chunks.empty()) {
        TTSAudioChunk chunk = std::move(m_chunks.front());
        m_chunks.pop_front();
        return Result<TTSAudioChunk, TTSError>(std::move(chunk));
    }
    if (m_error) {
        TTSError error = *m_error;
        // Cleared so that the next call reports the end of the stream instead of repeating the
        // error.
        m_error.reset();
        return Result<TTSAudioChunk, TTSError>(unexpected(std::move(error)));
    }
    return std::nullopt;
}

// --- loading ---

Qwen3TTSModel::Qwen3TTSModel(const Qwen3TTSConfig& config, std::unique_ptr<CodecGenerator> generator,
                             std::unique_ptr<SpeechTokenizerDecoder> decoder)
    : config(config), m_generator(std::move(generator)), m_decoder(std::move(decoder)), m_random(std::random_device{}())
{
}

Qwen3TTSModel::~Qwen3TTSModel() = default;

// Makes sure both folders are present, downloading what is missing, then hands over to
// fromFolders. The progress fractions form one scale across both methods: the model download
// covers 0.1 to 0.4, the speech tokenizer 0.4 to 0.6, and loading the rest. A download callback at
// f = 0.5 for the model therefore reports 0.1 + 0.3 * 0.5 = 0.25.
Result<std::unique_ptr<Qwen3TTSModel>, ModelLoadError> Qwen3TTSModel::fromPretrained(const std::string& modelRepo,
                                                                                     const std::string& tokenizerRepo,
                                                                                     const ProgressHandler& progress, int threads,
                                                                                     const Qwen3TTSConfig& config, const std::atomic<bool>* cancel)
{
    const auto report = [&](const std::string& status, double fraction) {
        if (progress) progress(status, fraction);
    };
    report("Preparing download...", 0.05);
    // The text tokenizer's files live in the model repository, so they are required there and not
    // in the speech tokenizer repository below.
    const std::vector<std::string> tokenizerFiles{"vocab.json", "merges.txt", "tokenizer_config.json"};

    auto modelFolder = HuggingFaceDownloader::cacheDirectory(modelRepo, kCacheFolder);
    if (!modelFolder) return unexpected(ModelLoadError{modelFolder.error().errorDescription(), modelFolder.error()});
    // A folder counts as complete only when every file a download fetches is there, so an
    // interrupted download is resumed rather than loaded half.
    if (!HuggingFaceDownloader::weightsExist(*modelFolder, tokenizerFiles)) {
        report("Downloading TTS model weights...", 0.1);
        auto done = HuggingFaceDownloader::downloadWeights(modelRepo, *modelFolder, tokenizerFiles,
                                                           [&](double f) { report("Downloading TTS model...", 0.1 + 0.3 * f); }, cancel);
        if (!done) return unexpected(ModelLoadError{done.error().errorDescription(), done.error()});
    }
    auto tokenizerFolder = HuggingFaceDownloader::cacheDirectory(tokenizerRepo, kCacheFolder);
    if (!tokenizerFolder) return unexpected(ModelLoadError{tokenizerFolder.error().errorDescription(), tokenizerFolder.error()});
    if (!HuggingFaceDownloader::weightsExist(*tokenizerFolder)) {
        report("Downloading speech tokenizer...", 0.4);
        auto done = HuggingFaceDownloader::downloadWeights(tokenizerRepo, *tokenizerFolder, {},
                                                           [&](double f) { report("Downloading speech tokenizer...", 0.4 + 0.2 * f); }, cancel);
        if (!done) return unexpected(ModelLoadError{done.error().errorDescription(), done.error()});
    }
    // Last point at which a cancel is honoured: fromFolders takes no cancel flag, so once loading
    // starts it runs to its end. The pointer may be null, meaning the caller cannot cancel.
    if (cancel && cancel->load()) return unexpected(ModelLoadError{"Cancelled before loading"});
    return fromFolders(*modelFolder, *tokenizerFolder, config, progress, threads);
}

Result<std::unique_ptr<Qwen3TTSModel>, ModelLoadError> Qwen3TTSModel::fromFolders(const std::filesystem::path& modelFolder,
                                                                                  const std::filesystem::path& tokenizerFolder,
                                                                                  const Qwen3TTSConfig& config, const ProgressHandler& progress,
                                                                                  int threads)
{
    const auto report = [&](const std::string& status, double fraction) {
        if (progress) progress(status, fraction);
    };
    std::optional<SpeakerConfig> speakers;
    // Speaker tables are optional: without the file, or without usable tables in it, the model
    // still loads, and resolveSpeaker answers a speaker request with a warning.
    if (std::filesystem::exists(modelFolder / "config.json")) {
        auto read = loadSpeakerConfig(modelFolder / "config.json");
        if (read) speakers = *read;  // an unreadable file leaves the model without speaker tables
    }

    report("Loading tokenizer...", 0.6);
    std::unique_ptr<Qwen3Tokenizer> tokenizer;
    // A folder without vocab.json still yields a model, but with no tokenizer; warmUp then returns
    // at once and synthesis reports that the tokenizer is not loaded. A vocabulary that is present
    // but fails to load is an error.
    if (std::filesystem::exists(modelFolder / "vocab.json")) {
        tokenizer = std::make_unique<Qwen3Tokenizer>();
        if (auto loaded = tokenizer->load(modelFolder / "vocab.json"); !loaded)
            return unexpected(ModelLoadError{loaded.error().errorDescription()});
    }

    report("Loading TTS model weights...", 0.7);
    CodecGeneratorParams params;
    // Zero or a negative count keeps the generator's own default. The decoder below is given
    // params.threads too, so both run with the same count.
    if (threads > 0) params.threads = threads;
    auto generator = CodecGenerator::load(modelFolder, config, params);
    if (!generator) return unexpected(ModelLoadError{generator.error().errorDescription()});

    report("Loading speech tokenizer decoder...", 0.85);
    auto decoder = std::make_unique<SpeechTokenizerDecoder>(config.speechTokenizerDecoder, params.threads);
    if (auto loaded = TTSWeightLoader::loadSpeechTokenizerDecoder(*decoder, tokenizerFolder); !loaded)
        return unexpected(ModelLoadError{loaded.error().errorDescription()});

    std::unique_ptr<Qwen3TTSModel> model(new Qwen3TTSModel(config, std::move(generator).value(), std::move(decoder)));
    // The tokenizer has to be in place before warmUp, which needs it to build its prompt and does
    // nothing without it.
    model->speakerConfig = std::move(speakers);
    model->m_tokenizer = std::move(tokenizer);
    report("Warming up model...", 0.95);
    model->warmUp();
    report("Ready", 1.0);
    return model;
}

// Has three outcomes: an error when the file cannot be read or is not JSON, an empty optional when
// it is valid but has no talker_config object or no speaker ids, and otherwise the filled tables.
// Keys are lower-cased on the way in because resolveSpeaker looks up the lower-cased name.
Result<std::optional<SpeakerConfig>, ModelLoadError> Qwen3TTSModel::loadSpeakerConfig(const std::filesystem::path& configFile)
{
    const Result<std::string, RegularFile::OpenError> bytes = RegularFile::readAll(configFile);
    if (!bytes) return unexpected(ModelLoadError{"Cannot read " + configFile.filename().string() + ": " + bytes.error().reason()});
    // The last argument turns off exceptions, so malformed text comes back as a discarded value
    // and is reported as a normal error.
    const nlohmann::json json = nlohmann::json::parse(*bytes, nullptr, false);
    if (json.is_discarded()) return unexpected(ModelLoadError{configFile.filename().string() + " is not valid JSON"});
    if (!json.is_object() || !json.contains("talker_config") || !json["talker_config"].is_object()) return std::optional<SpeakerConfig>{};
    const auto& talker = json["talker_config"];
    // Reads one name-to-id object. A missing key or a non-object gives an empty map, and entries
    // whose value is not an integer are skipped one by one. Names that differ only in case fall on
    // one key, where the later entry wins.
    const auto integers = [&](const char* key) {
        std::map<std::string, std::int32_t> out;
        if (talker.contains(key) && talker[key].is_object())
            for (const auto& [name, value] : talker[key].items())
                if (value.is_number_integer()) out[lowered(name)] = value.get<std::int32_t>();
        return out;
    };
    SpeakerConfig speakers;
    speakers.speakerIds = integers("spk_id");
    if (speakers.speakerIds.empty()) return std::optional<SpeakerConfig>{};
    if (talker.contains("spk_is_dialect") && talker["spk_is_dialect"].is_object()) {
        const auto& dialects = talker["spk_is_dialect"];
        // Taken as a whole or not at all: one value that is not a string leaves the dialect table
        // empty, and speakers then keep the language the caller asked for.
        if (std::all_of(dialects.begin(), dialects.end(), [](const nlohmann::json& v) { return v.is_string(); }))
            for (const auto& [name, value] : dialects.items()) speakers.speakerDialects[lowered(name)] = lowered(value.get<std::string>());
    }
    speakers.codecLanguageIds = integers("codec_language_id");
    return std::optional<SpeakerConfig>{std::move(speakers)};
}

std::vector<std::string> Qwen3TTSModel::speakerNames() const
{
    std::vector<std::string> names;
    if (speakerConfig)
        for (const auto& [name, id] : speakerConfig->speakerIds) names.push_back(name);
    return names;  // the map keeps them sorted
}

void Qwen3TTSModel::setThreads(int threads)
{
    m_generator->setThreads(threads);
    m_decoder->setThreads(threads);
}

// Maps a speaker name to its codec id and settles which language is spoken. A speaker listed with
// a dialect overrides the requested language. A missing speaker table or an unknown name is only a
// warning: synthesis goes on without a speaker id and with the language unchanged.
Qwen3TTSModel::ResolvedSpeaker Qwen3TTSModel::resolveSpeaker(const std::optional<std::string>& speaker, const std::string& language) const
{
    if (!speaker) return {std::nullopt, language};
    if (!speakerConfig) {
        say("Warning: Speaker '" + *speaker + "' requested but model has no speaker support. " +
            "Use the CustomVoice model variant for speaker selection.");
        return {std::nullopt, language};
    }
    const std::string name = lowered(*speaker);
    const auto found = speakerConfig->speakerIds.find(name);
    if (found == speakerConfig->speakerIds.end()) {
        std::string list;
        for (const auto& known : speakerNames()) list += (list.empty() ? "" : ", ") + known;
        say("Warning: Unknown speaker '" + *speaker + "'. Available speakers: " + list);
        return {std::nullopt, language};
    }
    const auto dialect = speakerConfig->speakerDialects.find(name);
    return {found->second, dialect != speakerConfig->speakerDialects.end() ? dialect->second : language};
}

// --- prompt ---

std::vector<std::int32_t> Qwen3TTSModel::textIds(const std::string& text) const
{
    // Three ids open the turn and five close it, so a text of T tokens gives T + 8 ids.
    // buildPrefill depends on this layout: the text starts at index 3 and ends 5 before the end.
    // Changing the wrapping here means changing the offsets there.
    std::vector<std::int32_t> ids{kImStart, kAssistant, kNewline};
    for (int id : m_tokenizer->encode(text)) ids.push_back(id);
    ids.insert(ids.end(), {kImEnd, kNewline, kImStart, kAssistant, kNewline});
    return ids;
}

// No instruction gives no ids at all, and buildPrefill then leaves out the instruction rows. An
// empty string is different: it still produces a turn with nothing between the markers.
std::vector<std::int32_t> Qwen3TTSModel::instructionIds(const std::optional<std::string>& instruct) const
{
    if (!instruct) return {};
    std::vector<std::int32_t> ids{kImStart, kUser, kNewline};
    for (int id : m_tokenizer->encode(*instruct)) ids.push_back(id);
    ids.insert(ids.end(), {kImEnd, kNewline});
    return ids;
}

// A given instruction wins, even an empty one. The built-in text applies only to models with
// speaker tables; other models get no instruction turn.
std::optional<std::string> Qwen3TTSModel::defaultInstruction(const std::optional<std::string>& instruct) const
{
    if (instruct) return instruct;
    if (speakerConfig) return std::string(kDefaultInstruction);
    return std::nullopt;
}

// Gives 6 ids without a speaker and 7 with one, the speaker id coming last. The order matters
// beyond the ids themselves, since buildPrefill chooses what to add to each row by its distance
// from the end.
std::vector<std::int32_t> Qwen3TTSModel::codecPrefix(std::int32_t languageId, std::optional<std::int32_t> speakerId)
{
    std::vector<std::int32_t> prefix{CodecTokens::codecPrefixBegin, CodecTokens::codecLanguageBegin, languageId,
                                     CodecTokens::codecLanguageEnd, CodecTokens::codecPad, CodecTokens::codecBos};
    if (speakerId) prefix.push_back(*speakerId);
    return prefix;
}

// Builds the embedding rows the talker starts from: the instruction if there is one, the 3 opening
// rows of the text turn, then the codec prefix with text rows added to it. The rest of the text
// does not go into the prompt but into trailing, which the generation loop feeds one row per
// frame. Hence the prompt length does not depend on how long the text is.
Result<Qwen3TTSModel::Prefill, GenerationError> Qwen3TTSModel::buildPrefill(const std::vector<std::int32_t>& text,
                                                                           const std::vector<std::int32_t>& prefix,
                                                                           const std::vector<std::int32_t>& instruction)
{
    const std::int64_t H = config.talker.hiddenSize;
    const auto n = static_cast<std::int64_t>(text.size());
    const auto g = static_cast<std::int64_t>(prefix.size());
    auto textRows = m_generator->embedText(text);
    if (!textRows) return unexpected(std::move(textRows).error());
    auto codecRows = m_generator->embedCodec(prefix);
    if (!codecRows) return unexpected(std::move(codecRows).error());
    const std::vector<std::int32_t> specials{CodecTokens::textPad, CodecTokens::textBos, CodecTokens::textEos};
    auto special = m_generator->embedText(specials);
    if (!special) return unexpected(std::move(special).error());
    // These spans point into special, which must stay alive until the rows have been copied at the
    // end.
    const auto pad = row(*special, 0, H), bos = row(*special, 1, H), eos = row(*special, 2, H);

    // pad rows over the codec prefix, the begin row over its second-to-last id, the first text
    // token over its last
    std::vector<float>& codec = *codecRows;
    // With the 6-id prefix, rows 0 to 3 get the pad row, row 4 the begin row, and row 5 is left
    // for the first text token below. The sums are made in place in codecRows.
    for (std::int64_t r = 0; r + 1 < g; ++r) {
        const auto overlay = r < g - 2 ? pad : bos;
        for (std::int64_t c = 0; c < H; ++c) codec[static_cast<std::size_t>(r * H + c)] += overlay[static_cast<std::size_t>(c)];
    }
    // Row 3 is the first id after the 3 opening ones, which is the first text token.
    for (std::int64_t c = 0; c < H; ++c) codec[static_cast<std::size_t>((g - 1) * H + c)] += (*textRows)[static_cast<std::size_t>(3 * H + c)];

    Prefill prefill;
    if (!instruction.empty()) {
        auto rows = m_generator->embedText(instruction);
        if (!rows) return unexpected(std::move(rows).error());
        prefill.rows = std::move(rows).value();
    }
    prefill.rows.insert(prefill.rows.end(), textRows->begin(), textRows->begin() + 3 * H);
    append(prefill.rows, codec);
    // The remaining text tokens sit at rows 4 to n - 6. With 4 tokens n is 12 and rows 4, 5 and 6
    // are copied. One token gives n = 9 and nothing to copy; with no tokens n is 8 and the range
    // would run backwards, which the condition prevents.
    if (n >= 10)
        prefill.trailing.assign(textRows->begin() + 4 * H, textRows->begin() + (n - 5) * H);
    // The end row closes the text even when nothing was copied above, so trailing holds at least
    // one row. A text of 4 tokens ends up with 4 trailing rows: three tokens and the end.
    append(prefill.trailing, eos);
    prefill.pad.assign(pad.begin(), pad.end());
    return prefill;
}

// --- generation ---

Result<void, GenerationError> Qwen3TTSModel::generate(const Prefill& prefill, const SamplingConfig& sampling, int limit,
                                                      const CancelCheck& cancel, Form form, Generation& run,
                                                      const std::function<void(int, bool)>& afterFrame)
{
    // Draws frames one at a time until end-of-speech, the limit or a cancel, collecting them in
    // run. The first frame comes from the prompt and lies outside the loop, so one is attempted
    // even when limit is 1 or less, and cancel is first asked before the second. The end-of-speech
    // code is never stored; it only sets endedOnEos. afterFrame gets the step number and whether
    // that step ended the speech.
    const std::int64_t H = config.talker.hiddenSize;
    const std::int64_t V = config.talker.codecVocabSize;
    const auto groups = static_cast<std::size_t>(config.codePredictor.numCodeGroups);
    run = Generation{};
    run.groups.assign(groups, {});
    const SamplingConfig predictorSampling = SamplingConfig::forCodePredictor(sampling);

    // Completes a frame: the residual codes are predicted from the talker's hidden state and the
    // first code. Nothing is stored until that succeeds, so a failure cannot leave the first group
    // one frame ahead of the others.
    const auto record = [&](std::int32_t code, std::span<const float> hidden) -> Result<void, GenerationError> {
        auto residual = m_generator->predictResidualCodes(hidden, code, predictorSampling, m_random);
        if (!residual) return unexpected(std::move(residual).error());
        run.history.push_back(code);
        run.groups[0].push_back(code);
        for (std::size_t j = 0; j + 1 < groups && j < residual->size(); ++j) run.groups[j + 1].push_back((*residual)[j]);
        return {};
    };

    // Drops what an earlier run left in the talker, so that this prompt starts from an empty
    // state.
    m_generator->resetTalker();
    auto out = m_generator->talkerForward(prefill.rows);
    if (!out) return unexpected(std::move(out).error());
    // The forward pass returns a row for each prompt position; only the last one predicts what
    // follows the prompt.
    const std::int64_t last = out->positions - 1;
    std::int32_t code = sampleToken(row(out->logits, last, V), sampling, run.history, kTalkerSuppressedRange, CodecTokens::codecEos, m_random);
    if (code == CodecTokens::codecEos) {
        run.endedOnEos = true;
        afterFrame(0, true);
        return {};
    }
    if (auto r = record(code, row(out->hidden, last, H)); !r) return r;
    afterFrame(0, false);

    const std::int64_t trailingRows = static_cast<std::int64_t>(prefill.trailing.size()) / H;
    for (int i = 1; i < limit; ++i) {
        if (cancel && cancel()) {
            say("  Talker: cancelled after " + std::to_string(run.history.size()) + " tokens");
            run.cancelled = true;
            break;
        }
        // Step i takes trailing row i - 1, because the first text token is already in the prompt.
        // With 4 trailing rows, steps 1 to 4 consume them, and from step 5 on the pad row is fed
        // while the speech catches up with the text.
        const auto text = i - 1 < trailingRows ? row(prefill.trailing, i - 1, H) : std::span<const float>(prefill.pad);
        // The previous frame's codes are embedded inside the step's graph.
        const std::int32_t previous = run.groups[0].back();
        // Takes the latest code of each group after the first. This needs every group to hold at
        // least one code, which record provides when the predictor returns a code for each
        // residual group.
        std::vector<std::int32_t> residual;
        for (std::size_t j = 1; j < groups; ++j) residual.push_back(run.groups[j].back());
        auto step = m_generator->talkerStep(text, std::span<const std::int32_t>(&previous, 1), residual);
        if (!step) return unexpected(std::move(step).error());
        code = sampleToken(row(step->logits, 0, V), sampling, run.history, kTalkerSuppressedRange, CodecTokens::codecEos, m_random);
        if (code == CodecTokens::codecEos) {
            run.endedOnEos = true;
            afterFrame(i, true);
            break;
        }
        if (auto r = record(code, row(step->hidden, 0, H)); !r) return r;
        afterFrame(i, false);
        // The count is one ahead of the step because of the first frame: at i = 50 it reports 51
        // tokens, about 4.1 s.
        if (i % 50 == 0) {
            const auto count = run.history.size();
            say(std::string(form == Form::Single ? "  Talker: " : "  Streaming: ") + std::to_string(count) + " tokens (~" +
                fixed("%.1f", static_cast<double>(count) / kFrameRate) + "s audio)...");
        }
    }
    return {};
}

std::vector<float> Qwen3TTSModel::decodeGenerated(const Generation& run)
{
    // The decoder takes one batch item with the codes laid out group by group: for two groups of
    // three frames the order is a0 a1 a2 b0 b1 b2. Each group must therefore hold exactly as many
    // codes as history.
    CodecFrames frames{1, static_cast<std::int64_t>(run.groups.size()), static_cast<std::int64_t>(run.history.size()), {}};
    for (const auto& group : run.groups) frames.codes.insert(frames.codes.end(), group.begin(), group.end());
    auto samples = m_decoder->decodeToSamples(frames);
    if (!samples) {
        say("Error: " + samples.error().errorDescription());
        return {};
    }
    return std::move(samples).value();
}

// Synthesizes one text and returns all its samples at once. Failures are not passed to the caller
// as errors: a missing tokenizer, a failed step, a cancel before decoding or an empty generation
// each print a line and return an empty vector.
std::vector<float> Qwen3TTSModel::synthesize(const std::string& text, const std::string& language, const std::optional<std::string>& speaker,
                                             const std::optional<std::string>& instruct, const SamplingConfig& sampling,
                                             const CancelCheck& shouldCancel)
{
    if (!m_tokenizer) {
        say(TTSError{TTSError::Kind::TokenizerNotLoaded, {}}.errorDescription());
        return {};
    }
    const ResolvedSpeaker resolved = resolveSpeaker(speaker, language);
    const auto instruction = defaultInstruction(instruct);
    // Resolved once: a speaker's dialect that the language table lacks falls back to English here
    // instead of resolving the same dialect again for ever.
    const auto languageId = CodecTokens::languageId(resolved.language);
    if (!languageId) say("Warning: Unknown language '" + resolved.language + "', defaulting to English");

    const auto start = Clock::now();
    auto prefill = buildPrefill(textIds(text), codecPrefix(languageId.value_or(CodecTokens::english), resolved.speakerId),
                                instructionIds(instruction));
    if (!prefill) {
        say("Error: " + prefill.error().errorDescription());
        return {};
    }
    const auto prefilled = Clock::now();

    const int limit = std::min(sampling.maxTokens, kMaxFrames);
    Generation run;
    if (auto done = generate(*prefill, sampling, limit, shouldCancel, Form::Single, run, [](int, bool) {}); !done) {
        say("Error: " + done.error().errorDescription());
        return {};
    }
    const auto frames = static_cast<std::int64_t>(run.history.size());
    if (frames > 0 || run.cancelled) {
        if (frames >= limit && !run.endedOnEos)
            say("Warning: Hit safety limit of " + std::to_string(limit) + " tokens (~" + fixed("%.1f", static_cast<double>(frames) / kFrameRate) +
                "s audio). Increase SamplingConfig.maxTokens if you need longer output.");
        say("  Talker done: " + std::to_string(frames) + " codec tokens (~" + fixed("%.1f", static_cast<double>(frames) / kFrameRate) +
            "s audio)");
    }
    // Asked again after generation, so that a cancel arriving during the last frame still saves
    // the decoding work.
    if (shouldCancel && shouldCancel()) {
        say("  Synthesis cancelled after " + std::to_string(frames) + " codec tokens, skipping decode");
        return {};
    }
    const auto generated = Clock::now();
    if (frames == 0) {
        say("Warning: Talker generated no tokens");
        return {};
    }
    const double audioSeconds = static_cast<double>(frames * kSamplesPerFrame) / kSampleRate;
    say("  Decoding " + std::to_string(frames) + " frames -> " + std::to_string(frames * kSamplesPerFrame) + " samples (" +
        fixed("%.1f", audioSeconds) + "s)...");
    std::vector<float> samples = decodeGenerated(run);
    const auto end = Clock::now();

    // Generation time is spread over the recorded frames, which are known to be more than zero
    // here. RTF is total time over audio length, so 2 s of work for 4 s of audio prints 0.50; the
    // tiny lower bound avoids dividing by zero when decoding returned no samples.
    const double generateTime = seconds(prefilled, generated);
    say("  Timing: embed=" + fixed("%.3f", seconds(start, prefilled)) + "s | generate=" + fixed("%.3f", generateTime) + "s (" +
        std::to_string(frames) + " steps, " + fixed("%.0f", generateTime / static_cast<double>(frames) * 1000.0) + "ms/step) | decode=" +
        fixed("%.3f", seconds(generated, end)) + "s | total=" + fixed("%.3f", seconds(start, end)) + "s | audio=" +
        fixed("%.2f", static_cast<double>(samples.size()) / kSampleRate) + "s | RTF=" +
        fixed("%.2f", seconds(start, end) / std::max(static_cast<double>(samples.size()) / kSampleRate, 1e-9)));
    return samples;
}

// --- streaming ---

std::vector<float> Qwen3TTSModel::decodeFrames(const std::vector<std::vector<std::int32_t>>& groups, std::int64_t start, std::int64_t end,
                                               std::int64_t leftContext)
{
    // Earlier frames are decoded again in front of the new ones to give the decoder context, and
    // their audio is cut off below. For start 3, end 28 and a context of 10, contextStart is
    // clamped to 0 and 28 frames are decoded for 25 new ones.
    const std::int64_t contextStart = std::max<std::int64_t>(0, start - leftContext);
    const std::int64_t n = end - contextStart;
    const std::int64_t padding = std::max<std::int64_t>(0, 4 - n);  // the decoder always sees at least 4 frames
    CodecFrames frames{1, static_cast<std::int64_t>(groups.size()), n + padding, {}};
    for (const auto& group : groups) {
        // The filler goes in front of each group, so the real frames stay at the end, where the
        // cut below expects them. A first piece of one frame is decoded as three zero codes
        // followed by the real one.
        frames.codes.insert(frames.codes.end(), static_cast<std::size_t>(padding), 0);
        frames.codes.insert(frames.codes.end(), group.begin() + contextStart, group.begin() + end);
    }
    auto samples = m_decoder->decode(frames);
    if (!samples) {
        say("Error: " + samples.error().errorDescription());
        return {};
    }
    // Keeps only the samples of the new frames, counted from the end, which drops filler and
    // context together. The minimum guards against a decoder result shorter than expected.
    const auto keep = std::min<std::size_t>(samples->size(), static_cast<std::size_t>((end - start) * kSamplesPerFrame));
    return std::vector<float>(samples->end() - static_cast<std::ptrdiff_t>(keep), samples->end());
}

Result<void, TTSError> Qwen3TTSModel::produceStream(const std::string& text, const std::string& language,
                                                    const std::optional<std::string>& speaker, const std::optional<std::string>& instruct,
                                                    const SamplingConfig& sampling, const StreamingConfig& streaming,
                                                    const CancelCheck& shouldCancel, const std::function<void(TTSAudioChunk)>& yield)
{
    // Runs a whole streamed synthesis on the calling thread and passes each piece of audio to
    // yield. Unlike synthesize, it returns failures to the caller, and an unknown language is an
    // error here rather than a fall back to English.
    if (!m_tokenizer) return unexpected(TTSError{TTSError::Kind::TokenizerNotLoaded, {}});
    const ResolvedSpeaker resolved = resolveSpeaker(speaker, language);
    const auto instruction = defaultInstruction(instruct);
    const auto languageId = CodecTokens::languageId(resolved.language);
    if (!languageId) return unexpected(TTSError{TTSError::Kind::UnknownLanguage, resolved.language});

    const auto start = Clock::now();
    const int limit = std::min(sampling.maxTokens, kMaxFrames);
    auto prefill = buildPrefill(textIds(text), codecPrefix(*languageId, resolved.speakerId), instructionIds(instruction));
    if (!prefill) return unexpected(TTSError{TTSError::Kind::GenerationFailed, prefill.error().errorDescription()});

    Generation run;
    std::int64_t emitted = 0;
    std::int64_t threshold = streaming.firstChunkFrames;
    // Decodes the frames recorded since the last piece and moves both markers on. With the
    // standard preset the first piece covers frames 0 to 2; the threshold then becomes 3 + 25 =
    // 28, so the next covers frames 3 to 27. Decoding happens inside the generation loop, so no
    // new frame is drawn until it is done.
    const auto emit = [&](bool isFinal) {
        const auto recorded = static_cast<std::int64_t>(run.history.size());
        TTSAudioChunk chunk;
        chunk.samples = decodeFrames(run.groups, emitted, recorded, streaming.decoderLeftContext);
        chunk.frameIndex = emitted;
        chunk.totalFrames = recorded;
        chunk.isFinal = isFinal;
        chunk.elapsedTime = seconds(start);
        threshold = recorded + streaming.chunkFrames;
        emitted = recorded;
        yield(std::move(chunk));
    };
    const auto afterFrame = [&](int step, bool eos) {
        const auto recorded = static_cast<std::int64_t>(run.history.size());
        // The first step is handled apart. Speech that ends at once yields a single empty chunk
        // marked final. Otherwise a first chunk size of 0 or 1 is already met by this one frame
        // and it is sent without waiting.
        if (step == 0) {
            if (eos) {
                TTSAudioChunk empty;
                empty.isFinal = true;
                empty.elapsedTime = seconds(start);
                yield(std::move(empty));
            } else if (streaming.firstChunkFrames < 2) {
                emit(false);
            }
            return;
        }
        // The loop in generate stops after step limit - 1 without a further callback, so that step
        // has to flush what is left and mark it final. Requiring recorded > emitted avoids
        // decoding an empty range when speech ends right after a piece was sent.
        const bool lastStep = step == limit - 1;
        if ((eos || recorded >= threshold || lastStep) && recorded > emitted) emit(eos || lastStep);
    };
    if (auto done = generate(*prefill, sampling, limit, shouldCancel, Form::Stream, run, afterFrame); !done)
        return unexpected(TTSError{TTSError::Kind::GenerationFailed, done.error().errorDescription()});
    // After a cancel the frames not yet sent are dropped rather than decoded.
    if (run.cancelled || run.history.empty()) return {};

    const auto recorded = static_cast<std::int64_t>(run.history.size());
    if (recorded >= limit && !run.endedOnEos)
        say("Warning: Hit safety limit of " + std::to_string(limit) + " tokens (~" + fixed("%.1f", static_cast<double>(recorded) / kFrameRate) +
            "s audio).");
    // Catches frames the callback left behind, as when the limit is 1 and the first chunk size is
    // 3: step 0 returns without sending and the loop never runs.
    if (recorded > emitted) emit(true);
    return {};
}

std::unique_ptr<TTSAudioStream> Qwen3TTSModel::synthesizeStream(const std::string& text, const std::string& language,
                                                                const std::optional<std::string>& speaker,
                                                                const std::optional<std::string>& instruct, const SamplingConfig& sampling,
                                                                const StreamingConfig& streaming, const CancelCheck& shouldCancel)
{
    std::unique_ptr<TTSAudioStream> stream(new TTSAudioStream);
    TTSAudioStream* s = stream.get();
    // The arguments are captured by value because the caller's references may be gone before the
    // thread finishes. The model and the stream are captured as bare pointers: the stream's
    // destructor joins the thread, and the model has to outlive the stream.
    s->m_producer = std::thread([=, this] {
        // Combines the stream's own flag with the caller's check. The lock is released before the
        // caller's function runs, so that function may take its time or touch the stream without
        // blocking next().
        const auto cancelled = [s, shouldCancel] {
            {
                std::lock_guard lock(s->m_lock);
                if (s->m_terminated) return true;
            }
            return shouldCancel ? shouldCancel() : false;
        };
        // The chunk arrives already decoded, so the lock is held just long enough to queue it.
        auto result = produceStream(text, language, speaker, instruct, sampling, streaming, cancelled, [s](TTSAudioChunk chunk) {
            std::lock_guard lock(s->m_lock);
            s->m_chunks.push_back(std::move(chunk));
            s->m_ready.notify_all();
        });
        // Error and finished flag are set under one lock, so a reader cannot see the end of the
        // stream and miss the error that caused it.
        std::lock_guard lock(s->m_lock);
        if (!result) s->m_error = std::move(result).error();
        s->m_finished = true;
        s->m_ready.notify_all();
    });
    return stream;
}

// --- batch ---

std::vector<std::vector<float>> Qwen3TTSModel::synthesizeBatch(const std::vector<std::string>& texts, const std::string& language,
                                                               const std::optional<std::string>& instruct, const SamplingConfig& sampling,
                                                               int maxBatchSize)
{
    // Synthesizes many texts in groups that share each talker step, and returns the samples in the
    // order of the input. A single text takes the ordinary path instead. Items that fail or
    // produce nothing come back as empty vectors, so the result has one entry per text.
    if (texts.empty()) return {};
    if (texts.size() == 1) return {synthesize(texts[0], language, std::nullopt, instruct, sampling)};
    if (!m_tokenizer) {
        say(TTSError{TTSError::Kind::TokenizerNotLoaded, {}}.errorDescription());
        return std::vector<std::vector<float>>(texts.size());
    }
    const auto instruction = defaultInstruction(instruct);
    auto languageId = CodecTokens::languageId(language);
    if (!languageId) {
        say("Warning: Unknown language '" + language + "', defaulting to English");
        languageId = CodecTokens::english;
    }

    std::vector<std::size_t> order(texts.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorting by length puts texts of similar duration together, since a group runs until its
    // longest item is done. Lengths 30, 5 and 12 give the order 1, 2, 0; in groups of two, texts 1
    // and 2 run together and text 0 alone.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return characterCount(texts[a]) < characterCount(texts[b]); });
    const std::vector<std::int32_t> instructIds = instructionIds(instruction);
    // A maximum below 1 means no limit: all texts form one group.
    const std::size_t groupSize = maxBatchSize >= 1 ? static_cast<std::size_t>(maxBatchSize) : texts.size();

    std::vector<std::vector<float>> results(texts.size());
    for (std::size_t first = 0; first < order.size(); first += groupSize) {
        const std::size_t count = std::min(groupSize, order.size() - first);
        std::vector<std::string> group;
        for (std::size_t j = 0; j < count; ++j) group.push_back(texts[order[first + j]]);
        std::vector<std::vector<float>> samples = synthesizeBatchGroup(group, *languageId, instructIds, sampling);
        // Goes back through order, so each result lands at the index of its own text. This relies
        // on synthesizeBatchGroup returning one entry per text even when it fails.
        for (std::size_t j = 0; j < count; ++j) results[order[first + j]] = std::move(samples[j]);
    }
    return results;
}

std::vector<std::vector<float>> Qwen3TTSModel::synthesizeBatchGroup(const std::vector<std::string>& texts, std::int32_t languageId,
                                                                    const std::vector<std::int32_t>& instruction,
                                                                    const SamplingConfig& sampling)
{
    const std::int64_t H = config.talker.hiddenSize;
    const auto rows = static_cast<int>(texts.size());
    std::vector<std::vector<float>> results(texts.size());
    const auto start = Clock::now();

    // Every prompt has the same length: the codec prefix (no speaker) and the instruction are
    // shared, and the text beyond its first token goes into the trailing rows.
    const std::vector<std::int32_t> prefix = codecPrefix(languageId, std::nullopt);
    std::vector<Prefill> prompts;
    for (const std::string& text : texts) {
        auto prefill = buildPrefill(textIds(text), prefix, instruction);
        // One text that cannot be prepared ends the whole group, and all its items stay empty.
        if (!prefill) {
            say("Error: " + prefill.error().errorDescription());
            return results;
        }
        prompts.push_back(std::move(prefill).value());
    }
    std::size_t longest = 0;
    for (const Prefill& p : prompts) longest = std::max(longest, p.trailing.size());
    std::vector<float> prefills, trailing;
    for (const Prefill& p : prompts) {
        append(prefills, p.rows);
        append(trailing, p.trailing);
        // Extends shorter items with pad rows so that all have the same number of trailing rows
        // and can be indexed as one block. Sizes are in floats, hence the step of H. Texts of 3
        // and 6 tokens have 3 and 6 trailing rows, so the first gets 3 pad rows. Any prompt's pad
        // would do, as they all embed the same token.
        for (std::size_t filled = p.trailing.size(); filled < longest; filled += static_cast<std::size_t>(H)) append(trailing, prompts[0].pad);
    }
    const auto embedded = Clock::now();

    auto items = generateCodesBatch(rows, prefills, trailing, prompts[0].pad, sampling);
    if (!items) {
        say("Error: " + items.error().errorDescription());
        return results;
    }
    const auto generated = Clock::now();

    std::vector<std::int64_t> frameCounts;
    std::int64_t totalFrames = 0;
    for (const Generation& item : *items) {
        frameCounts.push_back(static_cast<std::int64_t>(item.history.size()));
        totalFrames += frameCounts.back();
    }
    if (const auto warning = paddingWasteWarning(frameCounts)) say(*warning);

    double audio = 0;
    for (std::size_t j = 0; j < items->size(); ++j) {
        const std::int64_t frames = frameCounts[j];
        if (frames == 0) {
            say("  Item " + std::to_string(j) + ": no tokens generated");
            continue;
        }
        say("  Item " + std::to_string(j) + ": decoding " + std::to_string(frames) + " frames -> " + std::to_string(frames * kSamplesPerFrame) +
            " samples (" + fixed("%.1f", static_cast<double>(frames * kSamplesPerFrame) / kSampleRate) + "s)...");
        results[j] = decodeGenerated((*items)[j]);
        audio += static_cast<double>(results[j].size()) / kSampleRate;
    }
    const auto end = Clock::now();
    const double whole = seconds(start, end);
    say("  Batch timing: embed=" + fixed("%.3f", seconds(start, embedded)) + "s | generate=" + fixed("%.3f", seconds(embedded, generated)) +
        "s (" + std::to_string(totalFrames) + " total steps, " + std::to_string(rows) + " items) | decode=" +
        fixed("%.3f", seconds(generated, end)) + "s | total=" + fixed("%.3f", whole) + "s | audio=" + fixed("%.2f", audio) +
        "s | RTF=" + fixed("%.2f", whole / std::max(audio, 0.001)));
    return results;
}

// Tells how much of a batch was spent on items that had already ended. Frame counts 100 and 20
// give 80 idle out of 2 * 100 slots, or 40%, and a warning; 100 and 40 give exactly 30% and none.
// An empty list, or one where nothing was generated, returns early, which also avoids dividing by
// zero.
std::optional<std::string> Qwen3TTSModel::paddingWasteWarning(const std::vector<std::int64_t>& frameCounts)
{
    if (frameCounts.empty()) return std::nullopt;
    const std::int64_t longest = *std::max_element(frameCounts.begin(), frameCounts.end());
    if (longest < 1) return std::nullopt;
    std::int64_t padded = 0;
    for (std::int64_t frames : frameCounts) padded += longest - frames;
    const double waste = static_cast<double>(padded) / static_cast<double>(longest * static_cast<std::int64_t>(frameCounts.size()));
    if (waste <= 0.3) return std::nullopt;
    std::string counts;
    for (std::int64_t frames : frameCounts) counts += (counts.empty() ? "" : ", ") + std::to_string(frames);
    return "  Warning: " + std::to_string(static_cast<int>(waste * 100)) + "% padding waste (items finished at: " + counts +
           " steps). Batch similar-length texts for better efficiency.";
}

Result<std::vector<Qwen3TTSModel::Generation>, GenerationError> Qwen3TTSModel::generateCodesBatch(int rows, const std::vector<float>& prefills,
                                                                                                const std::vector<float>& trailing,
                                                                                                std::span<const float> pad,
                                                                                                const SamplingConfig& sampling)
{
    const std::int64_t H = config.talker.hiddenSize;
    const std::int64_t V = config.talker.codecVocabSize;
    const auto groups = static_cast<std::size_t>(config.codePredictor.numCodeGroups);
    const auto B = static_cast<std::size_t>(rows);
    // P is the number of prompt rows per item and R the number of trailing rows. Both divisions
    // are exact only because the caller gives each item the same length.
    const std::int64_t P = static_cast<std::int64_t>(prefills.size()) / (H * rows);
    const std::int64_t R = static_cast<std::int64_t>(trailing.size()) / (H * rows);
    const int limit = std::min(sampling.maxTokens, kMaxFrames);
    const SamplingConfig predictorSampling = SamplingConfig::forCodePredictor(sampling);

    // The batch's caches hold the prompt and every step; they are freed when the batch ends.
    if (auto ready = m_generator->setRows(rows, P + std::max(limit, 1)); !ready) return unexpected(std::move(ready).error());
    // Returns the generator to one row on every way out from here on, errors included, because the
    // single and streamed paths feed it one row at a time.
    struct SingleAgain {
        CodecGenerator& generator;
        ~SingleAgain() { (void)generator.setRows(1); }
    } restore{*m_generator};

    // Rows that have ended stay in the batch until the last one is done; this marks them so that
    // sampling gives them the fill code instead of a real draw.
    std::vector<bool> finished(B, false);
    std::vector<std::int32_t> frames;  // [step][row][group]
    std::vector<std::int32_t> codes, residual;
    // Draws the first codes from each row's logits at `position` of `positions`, then the residual
    // codes from the hidden states there, and records the frame.
    const auto draw = [&](const CodecGenerator::TalkerOutput& out, std::int64_t position) -> Result<void, GenerationError> {
        std::vector<float> logits, hidden;
        // Output rows are grouped by item, then by position. After the prompt there are P
        // positions per item, so with P = 10 the last one of item 1 is row 19; after a single step
        // there is one position and the row is simply r.
        for (std::int64_t r = 0; r < rows; ++r) {
            append(logits, row(out.logits, r * out.positions + position, V));
            append(hidden, row(out.hidden, r * out.positions + position, H));
        }
        // The flags are updated after sampling, so the end-of-speech code itself is recorded once
        // and the fill code only begins with the next step. The split into items at the end
        // depends on finding that code.
        codes = sampleTokensBatch(logits, rows, sampling, finished, CodecTokens::codecPad, kTalkerSuppressedRange, CodecTokens::codecEos, m_random);
        for (std::size_t r = 0; r < B; ++r)
            if (codes[r] == CodecTokens::codecEos) finished[r] = true;
        auto drawn = predictResidualCodesBatch(hidden, codes, predictorSampling);
        if (!drawn) return unexpected(std::move(drawn).error());
        residual = std::move(drawn).value();
        // Each row adds its first code and then its groups - 1 residual codes. With 16 groups, row
        // 1 takes residual entries 15 to 29.
        for (std::size_t r = 0; r < B; ++r) {
            frames.push_back(codes[r]);
            frames.insert(frames.end(), residual.begin() + static_cast<std::ptrdiff_t>(r * (groups - 1)),
                          residual.begin() + static_cast<std::ptrdiff_t>((r + 1) * (groups - 1)));
        }
        return {};
    };

    auto out = m_generator->talkerForward(prefills);
    if (!out) return unexpected(std::move(out).error());
    if (auto done = draw(*out, P - 1); !done) return unexpected(std::move(done).error());

    std::vector<float> text;
    for (int j = 1; j < limit; ++j) {
        text.clear();
        // Each item gets its own text row for this step, and the shared pad row once the block is
        // used up. codes and residual still hold the previous frame here, since draw overwrites
        // them only after the step.
        for (std::int64_t r = 0; r < rows; ++r) append(text, j - 1 < R ? row(trailing, r * R + j - 1, H) : pad);
        auto step = m_generator->talkerStep(text, codes, residual);
        if (!step) return unexpected(std::move(step).error());
        if (auto done = draw(*step, 0); !done) return unexpected(std::move(done).error());
        if (std::all_of(finished.begin(), finished.end(), [](bool f) { return f; })) break;
        if (j % 50 == 0) {
            const auto done = std::count(finished.begin(), finished.end(), true);
            say("  Batch: " + std::to_string(j) + " steps (~" + fixed("%.1f", j / kFrameRate) + "s), " + std::to_string(done) + "/" +
                std::to_string(rows) + " done...");
        }
    }
    // Each step stored B * groups codes: 320 codes for 2 items of 16 groups are 10 steps.
    const std::size_t steps = frames.size() / (B * groups);
    say("  Batch generation done: " + std::to_string(steps) + " steps, " + std::to_string(rows) + " items");

    // Each item ends before its first end-of-speech; rows after it hold the fill code.
    std::vector<Generation> items(B);
    for (std::size_t r = 0; r < B; ++r) {
        Generation& item = items[r];
        item.groups.assign(groups, {});
        for (std::size_t t = 0; t < steps; ++t) {
            // Step t, item r starts at (t * B + r) * groups; for t = 3, r = 1, two items and 16
            // groups that is element 112.
            const std::int32_t* frame = frames.data() + (t * B + r) * groups;
            if (frame[0] == CodecTokens::codecEos) {
                item.endedOnEos = true;
                break;
            }
            for (std::size_t g = 0; g < groups; ++g) item.groups[g].push_back(frame[g]);
        }
        item.history = item.groups[0];
    }
    return items;
}

Result<std::vector<std::int32_t>, GenerationError> Qwen3TTSModel::predictResidualCodesBatch(std::span<const float> hidden,
                                                                                            std::span<const std::int32_t> firstCodes,
                                                                                            const SamplingConfig& predictorSampling)
{
    // Draws the residual codes for all rows together, one group at a time, each step feeding the
    // codes just drawn back into the predictor. The result is ordered by row, then by group. There
    // must be at least two code groups, as step starts at 1 and the loop succeeds only when it
    // equals heads.
    const auto rows = static_cast<std::int64_t>(firstCodes.size());
    const auto heads = static_cast<std::size_t>(config.codePredictor.numCodeGroups - 1);
    // No row is treated as finished here, so ended rows are sampled like the others and the batch
    // keeps its shape; their codes are dropped when the items are split.
    const std::vector<bool> none(static_cast<std::size_t>(rows), false);
    std::vector<std::int32_t> codes(static_cast<std::size_t>(rows) * heads);
    auto logits = m_generator->predictorBegin(hidden, firstCodes);
    for (std::size_t step = 1;; ++step) {
        if (!logits) return unexpected(std::move(logits).error());
        const std::vector<std::int32_t> drawn = sampleTokensBatch(*logits, rows, predictorSampling, none, 0, std::nullopt, std::nullopt, m_random);
        // With 15 heads, row 1 at step 3 writes entry 1 * 15 + 3 - 1 = 17.
        for (std::size_t r = 0; r < drawn.size(); ++r) codes[r * heads + step - 1] = drawn[r];
        // Leaves before asking for another step, since no head follows the last one.
        if (step == heads) return codes;
        logits = m_generator->predictorStep(drawn, static_cast<int>(step));
    }
}

// Pushes a tiny prompt through the talker, the predictor and then the decoder, so that first-use
// costs are paid during loading. Results and errors of the generator passes are ignored. Without a
// tokenizer it returns before reaching the decoder as well.
void Qwen3TTSModel::warmUp()
{
    if (!m_tokenizer) return;
    auto prefill = buildPrefill(textIds("hi"), codecPrefix(CodecTokens::english, std::nullopt), {});
    if (prefill) {
        m_generator->resetTalker();
        auto out = m_generator->talkerForward(prefill->rows);
        if (out) {
            const std::int64_t H = config.talker.hiddenSize;
            (void)m_generator->predictResidualCodes(row(out->hidden, out->positions - 1, H), 0,
                                                    SamplingConfig::forCodePredictor(SamplingConfig::greedy), m_random);
        }
        // Clears the warm-up prompt from the talker so that none of it remains when loading ends.
        m_generator->resetTalker();
    }
    m_decoder->compileDecoder();
    m_decoder->warmUp();
}
