/*
 * Runs the whole speech model on a tiny random checkpoint, from loading through synthesis,
 * streaming and batching to the command-line tool. The fixture writes the checkpoint and loads the
 * model once, and its tests share that one model, so a test that changes the model must put back
 * what others rely on. Random weights give no meaningful speech; the tests therefore compare runs
 * with each other, count frames and samples, and read the printed lines. Sampling settings with an
 * extreme end-of-speech bias make the length of a run predictable.
 */
#include "DecoderCheckpoint.h"
#include "Qwen3TTS/Qwen3TTSModel.h"
#include "modelsupport/HuggingFaceDownloader.h"
#include "SpeechModelCheckpoint.h"
#include "TinySpeechModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

constexpr std::size_t kFrame = 1920;

// The checkpoint on disk, the loaded model and the JSON handed to the command-line tool must
// describe the same layers, so they all take the configuration from here.
Qwen3TTSConfig testConfig()
{
    return TinySpeechModel::config();
}

// Nearly greedy without ever drawing end-of-speech: every run goes to its frame limit and is
// reproducible whatever the seed.
SamplingConfig untilLimit(int maxTokens)
{
    // The last argument is a bias on end-of-speech: at -1e4 it is out of reach, so maxTokens alone
    // sets the length. The first is the temperature, small enough that the strongest token wins in
    // practice.
    return SamplingConfig(1e-4f, 50, 1.0f, 1.05f, maxTokens, -1e4f);
}

SamplingConfig endAtOnce()
{
    // The opposite bias makes end-of-speech win the first draw even at temperature 1, long before
    // the limit of 100.
    return SamplingConfig(1.0f, 50, 1.0f, 1.05f, 100, 1e4f);
}

// A newline at the end adds no empty entry: "a\nb\n" gives two lines. Empty output gives an empty
// list, so indexing the result needs a line to have been printed.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Compares whole lines, leading blanks included, so a longer line that merely contains the text
// does not count.
bool hasLine(const std::string& output, const std::string& line)
{
    const auto all = lines(output);
    return std::find(all.begin(), all.end(), line) != all.end();
}

class Qwen3TTSModelTest : public ::testing::Test {
protected:
    // Generating weights and loading them is the slow part, so it is done once for the suite. If
    // the load fails, the assertion returns before s_model is set and the pointer stays null.
    static void SetUpTestSuite()
    {
        // The process id keeps test processes running side by side out of each other's folder.
        s_folder = std::filesystem::temp_directory_path() / ("tts-model-test-" + std::to_string(::getpid()));
        const Qwen3TTSConfig config = testConfig();
        SpeechModelCheckpoint::generate(config.talker, config.codePredictor, 23, false).write(s_folder);
        std::filesystem::create_directories(s_folder / "speech_tokenizer");
        DecoderCheckpoint::write(s_folder / "speech_tokenizer" / "model.safetensors", config.speechTokenizerDecoder);

        testing::internal::CaptureStdout();
        auto model = Qwen3TTSModel::fromFolders(s_folder, s_folder / "speech_tokenizer", config,
                                                [](const std::string& status, double fraction) { s_progress.emplace_back(status, fraction); }, 2);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(model) << model.error().errorDescription();
        // Ownership leaves the smart pointer here; TearDownTestSuite deletes the model.
        s_model = std::move(model).value().release();
        s_model->setSeed(1);
    }
    static void TearDownTestSuite()
    {
        // Deleting a null pointer does nothing, so this also works after a failed load.
        delete s_model;
        std::filesystem::remove_all(s_folder);
    }

    // Runs `call` and returns what it printed.
    template <typename F>
    static std::string printed(F&& call)
    {
        // GoogleTest allows one stdout capture at a time, so calls to this helper must not be
        // nested. An ASSERT that fails inside the lambda leaves only the lambda, and the capture
        // is still closed.
        testing::internal::CaptureStdout();
        call();
        return testing::internal::GetCapturedStdout();
    }

    static inline std::filesystem::path s_folder;
    static inline Qwen3TTSModel* s_model = nullptr;
    // Filled by the progress callback during the suite's set-up and compared in the loading test.
    static inline std::vector<std::pair<std::string, double>> s_progress;
};

TEST_F(Qwen3TTSModelTest, LoadingReportsItsStepsAndReadsTheSpeakerTables)
{
    const std::vector<std::pair<std::string, double>> expected{{"Loading tokenizer...", 0.6},
                                                               {"Loading TTS model weights...", 0.7},
                                                               {"Loading speech tokenizer decoder...", 0.85},
                                                               {"Warming up model...", 0.95},
                                                               {"Ready", 1.0}};
    EXPECT_EQ(s_progress, expected);
    EXPECT_EQ(s_model->speakerNames(), (std::vector<std::string>{"dylan", "vivian"}));
    EXPECT_TRUE(s_model->hasTokenizer());

    const auto out = printed([] {
        const auto unknown = s_model->resolveSpeaker(std::string("Nobody"), "english");
        EXPECT_FALSE(unknown.speakerId);
        // The name is matched without regard to case, and the speaker's dialect replaces the
        // language asked for.
        const auto dialect = s_model->resolveSpeaker(std::string("DYLAN"), "english");
        EXPECT_EQ(dialect.speakerId, 3002);
        EXPECT_EQ(dialect.language, "beijing_dialect");
    });
    EXPECT_TRUE(hasLine(out, "Warning: Unknown speaker 'Nobody'. Available speakers: dylan, vivian")) << out;
}

TEST_F(Qwen3TTSModelTest, SpeakerTablesAreReadStrictly)
{
    const auto file = s_folder / "speakers-test.json";
    struct Case {
        const char* json;
        bool present;
        std::size_t dialects;
    };
    // In the first case the entry with a bad id is dropped and the good one is enough for a
    // result. In the second the speaker stays, but the dialect table comes out empty, without its
    // well-formed entry. When no usable speaker is left, the call succeeds with an empty optional;
    // only text that is not JSON is an error.
    for (const Case& c : {Case{R"({"talker_config": {"spk_id": {"A": 1, "b": "x"}, "spk_is_dialect": {"A": "sichuan_dialect"}}})", true, 1},
                          Case{R"({"talker_config": {"spk_id": {"A": 1}, "spk_is_dialect": {"A": "x", "B": 3}}})", true, 0},
                          Case{R"({"talker_config": {"spk_id": {}}})", false, 0}, Case{R"({"talker_config": {"spk_id": {"b": "x"}}})", false, 0},
                          Case{R"([1, 2])", false, 0}}) {
        SCOPED_TRACE(c.json);
        // The temporary stream closes at the end of this statement, so the loader reads a finished
        // file. Opening it again truncates what the case before wrote.
        std::ofstream(file) << c.json;
        auto speakers = Qwen3TTSModel::loadSpeakerConfig(file);
        ASSERT_TRUE(speakers);
        ASSERT_EQ(speakers->has_value(), c.present);
        if (c.present) EXPECT_EQ((*speakers)->speakerDialects.size(), c.dialects);
    }
    std::ofstream(file) << "{not json";
    EXPECT_FALSE(Qwen3TTSModel::loadSpeakerConfig(file));
}

TEST_F(Qwen3TTSModelTest, SynthesisIsRepeatableAndGivesEveryFrameItsSamples)
{
    std::vector<float> first, second;
    const auto out = printed([&] {
        first = s_model->synthesize("HelloHelloHello", "en", std::nullopt, std::nullopt, untilLimit(6));
        second = s_model->synthesize("HelloHelloHello", "en", std::nullopt, std::nullopt, untilLimit(6));
    });
    // Six frames of 1920 samples are 11520, which at 24000 samples per second last 0.48 s and
    // print as 0.5s.
    ASSERT_EQ(first.size(), 6 * kFrame);
    // The seed is not set again between the two runs, so equality shows that the draws do not
    // matter at this temperature.
    EXPECT_EQ(first, second);
    EXPECT_TRUE(std::all_of(first.begin(), first.end(), [](float s) { return s >= -1.0f && s <= 1.0f; }));
    EXPECT_TRUE(hasLine(out, "Warning: Hit safety limit of 6 tokens (~0.5s audio). Increase SamplingConfig.maxTokens if you need longer output."))
        << out;
    EXPECT_TRUE(hasLine(out, "  Decoding 6 frames -> 11520 samples (0.5s)...")) << out;

    // Temperature 0 is the deterministic choice, seed or not.
    const SamplingConfig greedy(0.0f, 50, 1.0f, 1.05f, 5, 0.0f);
    std::vector<float> a, b;
    printed([&] {
        s_model->setSeed(5);
        a = s_model->synthesize("Hello", "english", std::nullopt, std::nullopt, greedy);
        s_model->setSeed(99);
        b = s_model->synthesize("Hello", "english", std::nullopt, std::nullopt, greedy);
    });
    EXPECT_EQ(a, b);
    // With a bias of 0 the run may end before its limit of 5, so only whole frames are demanded,
    // not a number of them.
    EXPECT_EQ(a.size() % kFrame, 0u);
}

TEST_F(Qwen3TTSModelTest, EndOfSpeechFirstGivesNothing)
{
    // One sample is put in beforehand, so the vector is empty afterwards only if synthesize really
    // returned nothing.
    std::vector<float> samples{1.0f};
    const auto out = printed([&] { samples = s_model->synthesize("Hello", "english", std::nullopt, std::nullopt, endAtOnce()); });
    EXPECT_TRUE(samples.empty());
    // Comparing the full output also proves that no decoding line was printed.
    EXPECT_EQ(lines(out), std::vector<std::string>{"Warning: Talker generated no tokens"});
}

TEST_F(Qwen3TTSModelTest, CancellationStopsAtTheNextStep)
{
    struct Case {
        int pollsBeforeCancel;
        std::vector<std::string> expected;
    };
    for (const Case& c : {Case{0, {"  Talker: cancelled after 1 tokens", "  Talker done: 1 codec tokens (~0.1s audio)",
                                   "  Synthesis cancelled after 1 codec tokens, skipping decode"}},
                          Case{3, {"  Talker: cancelled after 4 tokens", "  Talker done: 4 codec tokens (~0.3s audio)",
                                   "  Synthesis cancelled after 4 codec tokens, skipping decode"}}}) {
        int polls = 0;
        std::vector<float> samples{1.0f};
        const auto out = printed([&] {
            // The callback is polled once per step, after that step's token exists. With 3 free
            // polls, the calls numbered 0, 1 and 2 return false and the fourth returns true, so 4
            // tokens were made. The limit of 400 is far enough away not to end the run first.
            samples = s_model->synthesize("Hello", "english", std::nullopt, std::nullopt, untilLimit(400),
                                          [&] { return polls++ >= c.pollsBeforeCancel; });
        });
        EXPECT_TRUE(samples.empty());
        EXPECT_EQ(lines(out), c.expected);
    }
}

// A speaker whose dialect the language table lacks once made synthesis call itself in English
// with the same dialect for ever; now it falls back to English once and speaks.
TEST_F(Qwen3TTSModelTest, UnknownDialectFallsBackToEnglishOnce)
{
    // The model is shared, so its speaker tables are put back right after the call, before the
    // checks.
    const auto saved = s_model->speakerConfig;
    SpeakerConfig speakers;
    // The table key is in lower case while the request says "Ann".
    speakers.speakerIds = {{"ann", 3005}};
    speakers.speakerDialects = {{"ann", "cantonese_dialect"}};
    s_model->speakerConfig = speakers;
    std::vector<float> samples;
    const auto out = printed([&] { samples = s_model->synthesize("Hello", "english", std::string("Ann"), std::nullopt, untilLimit(2)); });
    s_model->speakerConfig = saved;
    EXPECT_EQ(samples.size(), 2 * kFrame);
    EXPECT_EQ(lines(out)[0], "Warning: Unknown language 'cantonese_dialect', defaulting to English");
}

struct StreamCase {
    std::int64_t firstChunk;
    std::int64_t chunk;
    int maxTokens;
    std::vector<std::tuple<std::int64_t, std::int64_t, bool>> chunks;  // frameIndex, totalFrames, isFinal
};

TEST_F(Qwen3TTSModelTest, StreamEmitsChunksAtItsThresholds)
{
    // A chunk goes out when the first threshold is reached, then after each further chunk's worth
    // of frames; what remains at the end is the final chunk. With 3, 4 and 12 frames that means
    // totals of 3, 7 and 11, then a last frame marked final. In the third case the threshold of 0
    // is met by the first frame, nothing remains after it, and so no chunk is marked final.
    for (const StreamCase& c : {StreamCase{3, 4, 12, {{0, 3, false}, {3, 7, false}, {7, 11, false}, {11, 12, true}}},
                                StreamCase{1, 4, 8, {{0, 1, false}, {1, 5, false}, {5, 8, true}}},
                                StreamCase{0, 4, 1, {{0, 1, false}}}}) {
        SCOPED_TRACE(c.maxTokens);
        std::vector<TTSAudioChunk> chunks;
        const auto out = printed([&] {
            auto done = s_model->produceStream("Hello", "english", std::nullopt, std::nullopt, untilLimit(c.maxTokens),
                                               StreamingConfig{c.firstChunk, c.chunk, 10}, {},
                                               [&](TTSAudioChunk chunk) { chunks.push_back(std::move(chunk)); });
            EXPECT_TRUE(done);
        });
        ASSERT_EQ(chunks.size(), c.chunks.size());
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            EXPECT_EQ(std::make_tuple(chunks[i].frameIndex, chunks[i].totalFrames, chunks[i].isFinal), c.chunks[i]) << "chunk " << i;
            // A chunk carries only its new frames: from index 3 to total 7 that is 4 frames, or
            // 7680 samples.
            EXPECT_EQ(chunks[i].samples.size(), static_cast<std::size_t>(chunks[i].totalFrames - chunks[i].frameIndex) * kFrame);
            EXPECT_EQ(chunks[i].sampleRate, 24000);
        }
        // At 0.08 s per frame, 12, 8 and 1 frames last 0.96, 0.64 and 0.08 s, which round to the
        // texts used here.
        EXPECT_TRUE(hasLine(out, "Warning: Hit safety limit of " + std::to_string(c.maxTokens) + " tokens (~" +
                                     (c.maxTokens == 12 ? "1.0" : c.maxTokens == 8 ? "0.6" : "0.1") + "s audio).")) << out;
    }

    std::vector<TTSAudioChunk> chunks;
    printed([&] {
        EXPECT_TRUE(s_model->produceStream("Hello", "english", std::nullopt, std::nullopt, endAtOnce(), StreamingConfig::standard, {},
                                           [&](TTSAudioChunk chunk) { chunks.push_back(std::move(chunk)); }));
    });
    // A stream without any speech still sends one empty chunk marked final, so the receiver sees
    // an end.
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_TRUE(chunks[0].samples.empty());
    EXPECT_EQ(chunks[0].totalFrames, 0);
    EXPECT_TRUE(chunks[0].isFinal);
}

TEST_F(Qwen3TTSModelTest, StreamRunsOnItsOwnThreadAndStopsWhenTerminated)
{
    const auto out = printed([&] {
        auto stream = s_model->synthesizeStream("Hello", "english", std::nullopt, std::nullopt, untilLimit(400), StreamingConfig::lowLatency);
        // Two layers are told apart here: an empty optional means the stream has ended, while a
        // filled one holds either a chunk or an error.
        auto first = stream->next();
        ASSERT_TRUE(first && *first);
        EXPECT_EQ((*first)->totalFrames, 1);
        // Chunks already on their way may still arrive, so the loop reads until the stream ends
        // and accepts anything but an error.
        stream->terminate();
        while (auto more = stream->next()) ASSERT_TRUE(*more);
    });
    // How many tokens were made before the stop depends on thread timing, so the number is left
    // out of the check.
    EXPECT_NE(out.find("  Talker: cancelled after "), std::string::npos) << out;

    // Streaming does not fall back to English for an unknown language. The error arrives as the
    // first item, and the stream ends after it.
    auto failing = s_model->synthesizeStream("Hello", "klingon", std::nullopt, std::nullopt, untilLimit(4), StreamingConfig::standard);
    auto error = failing->next();
    ASSERT_TRUE(error && !*error);
    EXPECT_EQ(error->error().kind, TTSError::Kind::UnknownLanguage);
    EXPECT_EQ(error->error().errorDescription(), "Unknown language 'klingon'");
    EXPECT_FALSE(failing->next());
}

TEST_F(Qwen3TTSModelTest, BatchResultsComeBackInTheOrderGiven)
{
    const std::vector<std::string> texts{"HelloHelloHelloHello", "Hello", "HelloHello", "HelloHelloHello", "He"};
    std::vector<std::vector<float>> batch, alone;
    const auto out = printed([&] {
        batch = s_model->synthesizeBatch(texts, "english", std::nullopt, untilLimit(3), 2);
        for (const auto& text : texts) alone.push_back(s_model->synthesize(text, "english", std::nullopt, std::nullopt, untilLimit(3)));
    });
    ASSERT_EQ(batch.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(batch[i], alone[i]) << texts[i];
    const auto printedLines = lines(out);
    // Five texts in groups of at most two make two pairs and a single one, so the line for two
    // items appears twice.
    EXPECT_EQ(std::count(printedLines.begin(), printedLines.end(), std::string("  Batch generation done: 3 steps, 2 items")), 2) << out;
    EXPECT_TRUE(s_model->synthesizeBatch({}, "english", std::nullopt, untilLimit(3), 2).empty());
}

// The rows of a batch share the attention graph and the caches: at temperature 0 every item must
// come out exactly as its text alone, while shorter rows already read pad rows and longer ones
// still read text. Batch sizes: one row, groups cutting the sorted list, all in one group.
TEST_F(Qwen3TTSModelTest, BatchAtTemperatureZeroEqualsEachTextAlone)
{
    const std::vector<std::string> texts{"HelloHelloHelloHelloHelloHello", "He", "HelloHe", "HellHelloHelloo", "Hello", "HelloHelloHello"};
    const SamplingConfig greedy(0.0f, 50, 1.0f, 1.0f, 10, 0.0f);  // the batch sampler has no repetition penalty
    std::vector<std::vector<float>> alone;
    printed([&] {
        for (const auto& text : texts) alone.push_back(s_model->synthesize(text, "english", std::nullopt, std::nullopt, greedy));
    });
    for (int maxBatchSize : {1, 4, 8}) {
        SCOPED_TRACE(maxBatchSize);
        std::vector<std::vector<float>> batch;
        const auto out = printed([&] { batch = s_model->synthesizeBatch(texts, "english", std::nullopt, greedy, maxBatchSize); });
        ASSERT_EQ(batch.size(), texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // Two empty results would be equal as well and prove nothing.
            ASSERT_FALSE(alone[i].empty()) << texts[i];
            EXPECT_EQ(batch[i], alone[i]) << texts[i];
        }
        // The line looked for is that of a full group: 1, 4 or 6 items for limits of 1, 4 and 8,
        // since there are only six texts.
        const auto items = std::to_string(std::min<std::size_t>(texts.size(), static_cast<std::size_t>(maxBatchSize)));
        EXPECT_TRUE(hasLine(out, "  Batch generation done: 10 steps, " + items + " items")) << out;
        EXPECT_TRUE(hasLine(out, "  Item 0: decoding 10 frames -> 19200 samples (0.8s)...")) << out;
    }
}

// A row that draws end-of-speech at its first step gets nothing and its line, while the others
// go on; its zero frames count in the padding waste. The end-of-speech bias is bisected until
// these texts (each with another first token) split into some that end at once and some that speak.
TEST_F(Qwen3TTSModelTest, BatchItemEndingAtOnceGetsNothingWhileOthersGoOn)
{
    const std::vector<std::string> texts{"o", "He", "ll", "Hello", "HellHe", "eHelloo"};
    const auto sampling = [](double bias, int maxTokens) { return SamplingConfig(1e-6f, 50, 1.0f, 1.0f, maxTokens, static_cast<float>(bias)); };
    std::optional<double> split;
    printed([&] {
        // The range spans eight powers of ten, so the middle is taken as the geometric mean: first
        // 1e6, then 1e4 if all texts ended or 1e8 if none did.
        double low = 1e2, high = 1e10;  // in between, end-of-speech goes from never to always
        for (int round = 0; round < 60 && !split; ++round) {
            const double bias = std::sqrt(low * high);
            std::size_t ended = 0;
            // One token is enough to see whether a text ends at once, and it keeps each round
            // short.
            for (const auto& text : texts) ended += s_model->synthesize(text, "english", std::nullopt, std::nullopt, sampling(bias, 1)).empty();
            if (ended == 0) low = bias;
            else if (ended == texts.size()) high = bias;
            else split = bias;
        }
    });
    ASSERT_TRUE(split) << "no bias ends only some of the texts at once";

    std::vector<std::vector<float>> batch, alone;
    const auto out = printed([&] {
        for (const auto& text : texts) alone.push_back(s_model->synthesize(text, "english", std::nullopt, std::nullopt, sampling(*split, 6)));
        batch = s_model->synthesizeBatch(texts, "english", std::nullopt, sampling(*split, 6), 8);
    });
    std::vector<std::int64_t> frames;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(batch[i], alone[i]) << texts[i];
        // A text that ended at once counts as 0 frames, which the padding check below needs.
        frames.push_back(static_cast<std::int64_t>(alone[i].size() / kFrame));
        // The texts are given shortest first, so batch order is the order given.
        if (alone[i].empty()) EXPECT_TRUE(hasLine(out, "  Item " + std::to_string(i) + ": no tokens generated")) << out;
    }
    EXPECT_NE(std::count(frames.begin(), frames.end(), 0), 0);
    // Where the split falls depends on the weights, so the waste may stay under the threshold. The
    // line is therefore expected only if the same frame counts call for it.
    if (const auto warning = Qwen3TTSModel::paddingWasteWarning(frames)) EXPECT_TRUE(hasLine(out, *warning)) << out;
}

TEST(PaddingWasteTest, WarnsAboveThirtyPercentOfRowSteps)
{
    struct Case {
        std::vector<std::int64_t> frames;
        const char* line;  // nullptr: no warning
    };
    // Waste is the share of row steps spent after a row has finished, with each row running as
    // long as the longest. For 10, 3 and 3 that is 14 of 30, or 46.67 percent, cut down to 46
    // rather than rounded. For 10 and 4 it is 6 of 20, exactly the threshold, and no warning
    // follows. All zeros leave no steps to divide by and must give none either.
    for (const Case& c : {Case{{10, 0}, "  Warning: 50% padding waste (items finished at: 10, 0 steps). Batch similar-length texts for better efficiency."},
                          Case{{10, 3, 3}, "  Warning: 46% padding waste (items finished at: 10, 3, 3 steps). Batch similar-length texts for better efficiency."},
                          Case{{3, 10, 3}, "  Warning: 46% padding waste (items finished at: 3, 10, 3 steps). Batch similar-length texts for better efficiency."},
                          Case{{10, 4}, nullptr},  // exactly 30 %
                          Case{{10, 7, 7}, nullptr}, Case{{5, 5}, nullptr}, Case{{0, 0}, nullptr}, Case{{7}, nullptr}}) {
        const auto warning = Qwen3TTSModel::paddingWasteWarning(c.frames);
        ASSERT_EQ(warning.has_value(), c.line != nullptr) << c.frames.size() << " items, first " << c.frames[0];
        if (c.line) EXPECT_EQ(*warning, c.line);
    }
}

// Complete folders in the cache are loaded as they are, without a download report; a checkpoint
// that does not fit the built-in configuration ends the load with its error, never "Ready".
TEST_F(Qwen3TTSModelTest, PretrainedLoadUsesCompleteCacheFolders)
{
    const auto cache = s_folder / "cache";
    const std::string modelRepo = "example/speech-model", tokenizerRepo = "example/speech-tokenizer";
    // The folders must lie where the downloader would put them, or the load would find no complete
    // cache and try the network.
    const auto modelFolder = cache / "qwen3-speech" / HuggingFaceDownloader::sanitizedFolderName(modelRepo);
    const auto tokenizerFolder = cache / "qwen3-speech" / HuggingFaceDownloader::sanitizedFolderName(tokenizerRepo);
    std::filesystem::create_directories(modelFolder);
    std::filesystem::create_directories(tokenizerFolder);
    for (const char* name : {"model.safetensors", "config.json", "vocab.json", "merges.txt", "tokenizer_config.json"})
        std::filesystem::copy_file(s_folder / name, modelFolder / name);
    std::filesystem::copy_file(s_folder / "speech_tokenizer" / "model.safetensors", tokenizerFolder / "model.safetensors");
    std::ofstream(tokenizerFolder / "config.json") << "{}";
    ::setenv("QWEN3_CACHE_DIR", cache.c_str(), 1);

    std::vector<std::pair<std::string, double>> reports;
    testing::internal::CaptureStdout();
    auto model = Qwen3TTSModel::fromPretrained(modelRepo, tokenizerRepo,
                                               [&](const std::string& status, double fraction) { reports.emplace_back(status, fraction); }, 1);
    testing::internal::GetCapturedStdout();
    ::unsetenv("QWEN3_CACHE_DIR");
    // The environment variable is unset before this first assertion, so a failure here does not
    // leave later tests with the wrong cache.
    ASSERT_FALSE(model);
    EXPECT_NE(model.error().errorDescription().find("talker"), std::string::npos) << model.error().errorDescription();
    // The jump from 0.05 to 0.6 shows that nothing was downloaded, and the list stops at the step
    // that failed.
    const std::vector<std::pair<std::string, double>> expected{
        {"Preparing download...", 0.05}, {"Loading tokenizer...", 0.6}, {"Loading TTS model weights...", 0.7}};
    EXPECT_EQ(reports, expected);
}

TEST_F(Qwen3TTSModelTest, CommandLineToolWritesAWav)
{
    const auto wav = s_folder / "out.wav";
    const std::string base = std::string(PARLANSCRIBE_TTS_TOOL) + " HelloHello " + wav.string() + " --model " + s_folder.string() +
                             " --threads 2 --seed 3 --temperature 0";
    // The built-in configuration does not fit this small checkpoint: a failure, and no file.
    EXPECT_NE(std::system((base + " > /dev/null 2>&1").c_str()), 0);
    // This also makes sure that the file measured below comes from the second run.
    EXPECT_FALSE(std::filesystem::exists(wav));

    const auto config = s_folder / "config-small.json";
    std::ofstream(config) << Qwen3TTSConfigJson::encode(testConfig());
    ASSERT_EQ(std::system((base + " --config " + config.string() + " > /dev/null 2>&1").c_str()), 0);
    const auto size = std::filesystem::file_size(wav);
    EXPECT_GT(size, 44u);
    // The frame count is left open: after the 44 header bytes the size must be a multiple of 3840,
    // two bytes for each of 1920 samples.
    EXPECT_EQ((size - 44) % (2 * kFrame), 0u);  // whole frames of 16-bit samples after the header
}

}  // namespace
