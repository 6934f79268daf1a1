// The talker and the code predictor on ggml against an independent double-precision reference on
// a tiny random checkpoint of the real layout, loaded through the real loaders.
//
// Tolerance: the projections run as Q4_1 × Q8_1. The Q4_1 weights reproduce the MLX values
// exactly (BF16 scales and biases survive fp16), but ggml quantises each 32-value block of the
// activations to 8 bits, a relative error of up to 1/254 of the block's largest value per
// element, and keys and values are stored as F16. Through two layers and a head that gives a
// normalised squared error near 1e-5; 1e-3 leaves room and still fails on any structural mistake
// (a wrong head mapping or rotary pairing is above 1e-2, shown below).
#include "Qwen3TTS/CodecGenerator.h"
#include "Qwen3TTS/TTSWeightLoader.h"
#include "modelsupport/CommonWeightLoader.h"
#include "modelsupport/Qwen3Tokenizer.h"

#include "ReferenceTransformer.h"
#include "SpeechModelCheckpoint.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace {

namespace fs = std::filesystem;
constexpr double kTolerance = 1e-3;

// The caller owns the folder and must remove it. mkdtemp replaces the six X characters with a
// unique suffix and creates the directory, so parallel runs do not collide.
fs::path makeTempFolder()
{
    std::string pattern = (fs::temp_directory_path() / "codec-generator-XXXXXX").string();
    // mkdtemp writes into its argument, so it gets the string's own mutable, null-terminated
    // buffer, and the path is built from the completed name.
    return fs::path(mkdtemp(pattern.data()));
}

// Must describe the same tiny shapes as the checkpoint on disk: CodecGenerator::load checks the
// files against this configuration, and the shallow checkpoint below shows what a mismatch gives.
Qwen3TTSConfig tinyConfig()
{
    Qwen3TTSConfig config;
    config.talker = SpeechModelCheckpoint::tinyTalker();
    config.codePredictor = SpeechModelCheckpoint::tinyCodePredictor();
    return config;
}

// Row-major values from -1 to 1, repeatable for a given seed, so separate passes in a test can be
// fed identical inputs. The distribution's exact values may differ between standard libraries, so
// expectations are computed from the rows rather than written down.
std::vector<float> randomRows(std::int64_t rows, std::int64_t width, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<float> values(static_cast<std::size_t>(rows * width));
    for (float& v : values) v = unit(rng);
    return values;
}

// Copies whole rows out of a row-major matrix. firstRow and rows count rows, not elements:
// slice(v, 2, 3, 64) copies elements 128 to 319. There is no range check, so the caller must keep
// firstRow + rows within the matrix.
template <typename T>
std::vector<T> slice(const std::vector<T>& v, std::int64_t firstRow, std::int64_t rows, std::int64_t width)
{
    return {v.begin() + firstRow * width, v.begin() + (firstRow + rows) * width};
}

// The checkpoint is generated and written once for the suite, since the tests only read it. The
// generator is loaded anew for each test because its talker cache, row count and abort callback
// are state that one test would otherwise leave to the next.
class CodecGeneratorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Kept in memory as well as on disk: the generator loads the files, while
        // ReferenceTransformer computes from this object, so both sides use the same weights.
        s_checkpoint = new SpeechModelCheckpoint(SpeechModelCheckpoint::generate(SpeechModelCheckpoint::tinyTalker(),
                                                                                 SpeechModelCheckpoint::tinyCodePredictor(), 7));
        s_folder = new fs::path(makeTempFolder());
        s_checkpoint->write(*s_folder);
    }
    static void TearDownTestSuite()
    {
        // Runs after the last test's fixture, and with it the last generator, is gone. The folder
        // must be removed before the path naming it is deleted.
        fs::remove_all(*s_folder);
        delete s_folder;
        delete s_checkpoint;
    }

    void SetUp() override
    {
        CodecGeneratorParams params;
        params.threads = 2;
        // Small enough to fill within a test: FullContextAndAbortAreErrorsThatKeepTheCache relies
        // on 15 positions fitting and 17 not.
        params.talkerContext = 16;
        auto loaded = CodecGenerator::load(*s_folder, tinyConfig(), params);
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use generator
        // without checking it for null.
        ASSERT_TRUE(loaded) << loaded.error().errorDescription();
        generator = std::move(*loaded);
    }

    static SpeechModelCheckpoint* s_checkpoint;
    static fs::path* s_folder;
    std::unique_ptr<CodecGenerator> generator;
};

SpeechModelCheckpoint* CodecGeneratorTest::s_checkpoint = nullptr;
fs::path* CodecGeneratorTest::s_folder = nullptr;

TEST_F(CodecGeneratorTest, TalkerPrefillMatchesReference)
{
    // h is the width of an input or hidden row and v the number of codec logits per position. Both
    // must agree with tinyTalker(), as the size checks below confirm.
    const std::int64_t h = 64, v = 192, n = 6;
    const std::vector<float> inputs = randomRows(n, h, 1);
    const auto out = generator->talkerForward(inputs);
    ASSERT_TRUE(out) << out.error().errorDescription();
    EXPECT_EQ(out->positions, n);
    ASSERT_EQ(out->logits.size(), static_cast<std::size_t>(n * v));
    ASSERT_EQ(out->hidden.size(), static_cast<std::size_t>(n * h));
    // The forward pass also appends its positions to the cache, and talkerLength() counts them, so
    // the next call would continue at position 6.
    EXPECT_EQ(generator->talkerLength(), n);

    const auto expected = ReferenceTransformer(*s_checkpoint).talker(toDouble(inputs));
    EXPECT_LT(nmseOf(out->hidden, expected.hidden), kTolerance);
    EXPECT_LT(nmseOf(out->logits, expected.logits), kTolerance);
    // Position 0 sees only itself: it equals a one-position pass.
    generator->resetTalker();
    // The reset above makes this row position 0 again instead of position 6. If the mask let a
    // position see later ones, row 0 of the six-row pass would differ from this pass.
    const auto first = generator->talkerForward(slice(inputs, 0, 1, h));
    ASSERT_TRUE(first);
    EXPECT_LT(nmseOf(first->logits, slice(expected.logits, 0, 1, v)), kTolerance);
}

// Guards the tolerance itself. The same output is compared with one correct reference and two that
// each have a single deliberate mistake; the wrong ones must miss by more than 10 × 1e-3 = 1e-2,
// so a pass under kTolerance cannot hide either mistake.
TEST_F(CodecGeneratorTest, GroupedHeadsAndRotaryPairingAreTheReferencesOnly)
{
    const std::vector<float> inputs = randomRows(7, 64, 2);
    const auto out = generator->talkerForward(inputs);
    ASSERT_TRUE(out);
    const auto right = ReferenceTransformer(*s_checkpoint).talker(toDouble(inputs));
    const auto modulo = ReferenceTransformer(*s_checkpoint, {.kvHeadByModulo = true}).talker(toDouble(inputs));
    const auto interleaved = ReferenceTransformer(*s_checkpoint, {.interleavedRope = true}).talker(toDouble(inputs));
    EXPECT_LT(nmseOf(out->hidden, right.hidden), kTolerance);
    EXPECT_GT(nmseOf(out->hidden, modulo.hidden), 10 * kTolerance);
    EXPECT_GT(nmseOf(out->hidden, interleaved.hidden), 10 * kTolerance);
}

// Feeding a sequence in pieces must give the same rows as feeding it at once. Both sides come from
// the generator, so its error against the reference plays no part and the limit can be 1e-6
// instead of kTolerance.
TEST_F(CodecGeneratorTest, IncrementalDecodingEqualsTheFullPass)
{
    const std::int64_t h = 64, v = 192;
    const std::vector<float> inputs = randomRows(8, h, 3);
    const auto full = generator->talkerForward(inputs);
    ASSERT_TRUE(full);

    // 2 positions, then 3 after 2 cached (a masked pass), then single steps.
    generator->resetTalker();
    std::int64_t done = 0;
    // The counts add up to the 8 input rows, so done takes the values 0, 2, 5, 6 and 7. The second
    // piece has the shape tabulated first in CausalMaskTable: three new rows after two cached.
    for (std::int64_t count : {2, 3, 1, 1, 1}) {
        const auto part = generator->talkerForward(slice(inputs, done, count, h));
        ASSERT_TRUE(part) << part.error().errorDescription();
        EXPECT_LT(nmseOf(part->logits, toDouble(slice(full->logits, done, count, v))), 1e-6) << "positions from " << done;
        EXPECT_LT(nmseOf(part->hidden, toDouble(slice(full->hidden, done, count, h))), 1e-6) << "positions from " << done;
        // done has to equal the number of cached positions, as it selects both the next inputs and
        // the rows of the full pass to compare with.
        done += count;
    }
    EXPECT_EQ(generator->talkerLength(), 8);
}

// Rows of a batch share every graph and cache tensor: each must give exactly what its sequence
// gives alone, through the prefill, steps whose input is built from codes inside the graph (past
// position 64, where the kept step graph is rebuilt wider) and the predictor's passes.
TEST_F(CodecGeneratorTest, BatchRowsEqualTheirSequencesAlone)
{
    // The steps fill positions 60 to 67: steps 0 to 3 end at position 63 and step 4 is the first
    // to write position 64.
    const std::int64_t h = 64, v = 192, prompt = 60, steps = 8, rows = 3;
    const int groups = 3;  // residual codes per frame
    CodecGeneratorParams params;
    params.threads = 2;
    // Exactly 68 positions, enough for the prompt and every step, and also for the single pass
    // over the whole first sequence.
    params.talkerContext = prompt + steps;
    auto loaded = CodecGenerator::load(*s_folder, tinyConfig(), params);
    ASSERT_TRUE(loaded) << loaded.error().errorDescription();
    CodecGenerator& g = **loaded;

    const std::vector<float> prompts = randomRows(rows * prompt, h, 11), texts = randomRows(rows * steps, h, 12);
    // The codes are a pure function of row and step, so the separate and the batched run get the
    // same ones. Row 2 at step 3 gives 74 + 33 = 107; the modulo keeps any result inside the
    // 192-entry codec table.
    const auto firstCode = [](std::int64_t r, std::int64_t step) { return static_cast<std::int32_t>((37 * r + 11 * step) % 192); };
    // One code per residual group, each below the codebook size of 64. Row 1 at step 2 gives 19,
    // 32 and 45; row 2 at step 7 gives 59, 72 and 85, which wrap to 59, 8 and 21.
    const auto residualCodes = [&](std::int64_t r, std::int64_t step) {
        std::vector<std::int32_t> codes;
        for (int i = 0; i < groups; ++i) codes.push_back(static_cast<std::int32_t>((5 * r + 7 * step + 13 * i) % 64));
        return codes;
    };

    // Each sequence alone, its step inputs summed on the host.
    std::vector<std::vector<std::vector<float>>> alone(rows);  // [row][pass] logits
    // Starts as the 60 prompt rows of sequence 0 and gains one row per step, so it ends as the
    // complete 68-row input for the single pass below.
    std::vector<float> wholeFirstRow = slice(prompts, 0, prompt, h);
    // Each alone[r] ends with 11 entries: the prefill at 0, the steps at 1 to 8, predictorBegin at
    // 9 and predictorStep at 10. The batched run must append in the same order, because the final
    // comparison pairs them by index.
    for (std::int64_t r = 0; r < rows; ++r) {
        // The previous sequence has filled the context, so without this reset the next prefill
        // would have no room.
        g.resetTalker();
        const auto prefill = g.talkerForward(slice(prompts, r * prompt, prompt, h));
        ASSERT_TRUE(prefill);
        // Only the last prompt position is kept: its logits are the ones that would choose the
        // first generated code.
        alone[r].push_back(slice(prefill->logits, prompt - 1, 1, v));
        for (std::int64_t step = 0; step < steps; ++step) {
            const std::int32_t code = firstCode(r, step);
            const auto codec = g.embedCodec(std::span<const std::int32_t>(&code, 1));
            const auto residual = g.embedCodesSum(residualCodes(r, step));
            ASSERT_TRUE(codec && residual);
            std::vector<float> input = slice(texts, r * steps + step, 1, h);
            // This is the input talkerStep has to build inside its graph: the text row plus the
            // first code's embedding plus the summed residual embeddings. The final comparison is
            // exact and float addition is not associative, so changing the order of these
            // additions could change the last bits.
            for (std::size_t c = 0; c < input.size(); ++c) input[c] = input[c] + (*codec)[c] + (*residual)[c];
            if (r == 0) wholeFirstRow.insert(wholeFirstRow.end(), input.begin(), input.end());
            const auto out = g.talkerForward(input);
            ASSERT_TRUE(out) << out.error().errorDescription();
            alone[r].push_back(out->logits);
        }
        // Any row of width 64 can stand for the talker's hidden state here, so a prompt row is
        // used; the batched run must pass the same one.
        const auto predicted = g.predictorBegin(slice(prompts, r * prompt, 1, h), firstCode(r, 0));
        ASSERT_TRUE(predicted);
        alone[r].push_back(*predicted);
        const auto next = g.predictorStep(static_cast<std::int32_t>(r + 1), 1);
        ASSERT_TRUE(next);
        alone[r].push_back(*next);
    }

    // The single steps themselves equal one pass over the whole sequence (ggml's attention over
    // 68 query rows rounds differently from one row at a time: near 1e-5; stale or unmasked cache
    // rows are far above 1e-4).
    g.resetTalker();
    // One masked pass over all 68 rows, used to check the step results before they serve as the
    // expected values for the batch.
    const auto whole = g.talkerForward(wholeFirstRow);
    ASSERT_TRUE(whole);
    // alone[0][0] is the prefill, so step s is entry s + 1, and its position in the whole pass is
    // 60 + s.
    for (std::int64_t step = 0; step < steps; ++step)
        EXPECT_LT(nmseOf(alone[0][static_cast<std::size_t>(step + 1)], toDouble(slice(whole->logits, prompt + step, 1, v))), 1e-4) << step;

    // The prefill that follows needs an empty cache: 68 positions were just used, the context
    // holds no more, and nothing else resets the talker in between.
    ASSERT_TRUE(g.setRows(static_cast<int>(rows)));
    EXPECT_EQ(g.rows(), rows);
    std::vector<std::vector<std::vector<float>>> batch(rows);
    // Batched inputs lie one sequence after another, 3 × 60 rows in all, not interleaved by
    // position.
    const auto prefill = g.talkerForward(prompts);
    ASSERT_TRUE(prefill) << prefill.error().errorDescription();
    // The last prompt position of row r is at r × 60 + 59 in the returned logits, so row 1 is read
    // from 119.
    for (std::int64_t r = 0; r < rows; ++r) batch[r].push_back(slice(prefill->logits, r * prompt + prompt - 1, 1, v));
    // Gathers one step for all rows: a text row and a first code per sequence, then three residual
    // codes per sequence, grouped by sequence. At step 0 the residual list is 0, 13, 26, 5, 18,
    // 31, 10, 23, 36.
    for (std::int64_t step = 0; step < steps; ++step) {
        std::vector<float> text;
        std::vector<std::int32_t> first, residual;
        for (std::int64_t r = 0; r < rows; ++r) {
            const auto row = slice(texts, r * steps + step, 1, h);
            text.insert(text.end(), row.begin(), row.end());
            first.push_back(firstCode(r, step));
            const auto codes = residualCodes(r, step);
            residual.insert(residual.end(), codes.begin(), codes.end());
        }
        const auto out = g.talkerStep(text, first, residual);
        ASSERT_TRUE(out) << out.error().errorDescription();
        // A batched step returns one logits row per sequence, so r indexes the row directly.
        for (std::int64_t r = 0; r < rows; ++r) batch[r].push_back(slice(out->logits, r, 1, v));
    }
    std::vector<float> hidden;
    std::vector<std::int32_t> first, next;
    for (std::int64_t r = 0; r < rows; ++r) {
        const auto row = slice(prompts, r * prompt, 1, h);
        hidden.insert(hidden.end(), row.begin(), row.end());
        first.push_back(firstCode(r, 0));
        // Each row continues with a different code, 1, 2 or 3, so rows mixed up in the predictor's
        // batch would show in the logits.
        next.push_back(static_cast<std::int32_t>(r + 1));
    }
    const auto predicted = g.predictorBegin(hidden, first);
    ASSERT_TRUE(predicted);
    const auto stepped = g.predictorStep(next, 1);
    ASSERT_TRUE(stepped);
    for (std::int64_t r = 0; r < rows; ++r) {
        // The predictor's logits are 64 wide, one per residual code, unlike the talker's 192.
        batch[r].push_back(slice(*predicted, r, 1, 64));
        batch[r].push_back(slice(*stepped, r, 1, 64));
    }

    // Exact equality, not a tolerance: batching must not change a single value of any pass.
    for (std::int64_t r = 0; r < rows; ++r)
        for (std::size_t pass = 0; pass < alone[r].size(); ++pass) EXPECT_EQ(batch[r][pass], alone[r][pass]) << "row " << r << ", pass " << pass;

    // A step whose codes lie outside their tables is refused before ggml reads them.
    const std::vector<std::int32_t> badResidual(static_cast<std::size_t>(rows * groups), 64);
    const auto refused = g.talkerStep(std::vector<float>(static_cast<std::size_t>(rows * h)), first, badResidual);
    ASSERT_FALSE(refused);
    // The cache is already full at 60 + 8 = 68 positions, yet the expected kind is InvalidInput
    // and not ContextFull, so the codes have to be checked before the room in the context.
    EXPECT_EQ(refused.error().kind, GenerationError::Kind::InvalidInput);
}

// causalMask(n, cached) is an n × (cached + n) row-major table to be added to attention scores: 0
// leaves a column visible, and -1e9 makes its softmax weight vanish. Column k of row j is hidden
// when k > cached + j.
TEST_F(CodecGeneratorTest, CausalMaskTable)
{
    // Three new positions after two cached: row j sees columns 0 … 2 + j.
    const std::vector<float> expected = {
        0, 0, 0, -1e9f, -1e9f,
        0, 0, 0, 0,     -1e9f,
        0, 0, 0, 0,     0,
    };
    EXPECT_EQ(causalMask(3, 2), expected);
    // With nothing cached, row 0 sees only itself and row 1 sees both columns.
    EXPECT_EQ(causalMask(2, 0), (std::vector<float>{0, -1e9f, 0, 0}));
    // A single new row has nothing after it, so the mask is all zeros however much is cached.
    EXPECT_EQ(causalMask(1, 4), (std::vector<float>(5, 0.0f)));
}

TEST_F(CodecGeneratorTest, PredictorStepsMatchTheReferenceSequence)
{
    const std::vector<float> hidden = randomRows(1, 64, 4);
    const std::int32_t firstCode = 37;
    // 63 is the last valid code of a codebook. The final 0 goes to the reference alone: the three
    // sets of logits depend on the first code and at most the two residual codes before them.
    const std::vector<std::int32_t> codes = {5, 63, 0};
    const auto expected = ReferenceTransformer(*s_checkpoint).predictor(toDouble(hidden), firstCode, codes);
    ASSERT_EQ(expected.size(), 3u);

    // Opens the frame with the talker's hidden row and the first code, and returns the logits for
    // the first residual group.
    const auto first = generator->predictorBegin(hidden, firstCode);
    ASSERT_TRUE(first) << first.error().errorDescription();
    EXPECT_LT(nmseOf(*first, expected[0]), kTolerance);
    for (int step = 1; step < 3; ++step) {
        // Step s feeds the code chosen from the previous pass and returns the logits for the next
        // group, so step 1 feeds codes[0] = 5 and is compared with expected[1].
        const auto logits = generator->predictorStep(codes[static_cast<std::size_t>(step - 1)], step);
        ASSERT_TRUE(logits) << logits.error().errorDescription();
        EXPECT_LT(nmseOf(*logits, expected[static_cast<std::size_t>(step)]), kTolerance) << "step " << step;
    }
    // A frame starts a fresh cache: the same frame again gives the same logits.
    const auto again = generator->predictorBegin(hidden, firstCode);
    ASSERT_TRUE(again);
    // Exact equality, because both calls compute the same thing; positions left over from the two
    // steps in between would change the result.
    EXPECT_EQ(*again, *first);
}

// Checks the whole residual loop group by group. The reference is given the codes the generator
// actually chose, so one near-tie decided differently does not make every later group fail.
TEST_F(CodecGeneratorTest, GreedyResidualCodesFollowTheReferenceArgmax)
{
    const std::vector<float> hidden = randomRows(1, 64, 5);
    SamplingRandom random(1);
    const auto codes = generator->predictResidualCodes(hidden, 11, SamplingConfig::greedy, random);
    ASSERT_TRUE(codes) << codes.error().errorDescription();
    ASSERT_EQ(codes->size(), 3u);
    const ReferenceTransformer reference(*s_checkpoint);
    for (std::size_t s = 0; s < 3; ++s) {
        // The codes before group s: empty for the first group, two codes for the last. Entry s of
        // the reference's result is the pass that follows them.
        const std::vector<std::int32_t> before(codes->begin(), codes->begin() + static_cast<std::ptrdiff_t>(s));
        const auto logits = reference.predictor(toDouble(hidden), 11, before)[s];
        std::vector<double> sorted = logits;
        // Sorting through reverse iterators gives descending order, so sorted[0] is the best
        // logit.
        std::sort(sorted.rbegin(), sorted.rend());
        // The chosen code is the reference's best, unless the best two are closer than the error.
        const double chosen = logits[static_cast<std::size_t>((*codes)[s])];
        // Allows a shortfall of 1% of the best logit: with a best of 4.0 the chosen one must reach
        // 3.96. The absolute value keeps the bound below the best when that is negative, for
        // example -4.04 for -4.0.
        EXPECT_GE(chosen, sorted[0] - 1e-2 * std::abs(sorted[0])) << "group " << s + 1;
    }
}

TEST_F(CodecGeneratorTest, EmbeddingsMatchReferenceAndRejectIdsOutsideTheirTable)
{
    const ReferenceTransformer reference(*s_checkpoint);
    // The ids include both ends of the 96-entry text table; the codec ids below do the same for
    // 192 entries, and the residual codes reach 63, the last of 64.
    const std::vector<std::int32_t> text = {0, 95, 17};
    const auto projected = generator->embedText(text);
    ASSERT_TRUE(projected);
    EXPECT_LT(nmseOf(*projected, reference.embedText(text)), kTolerance);
    const std::vector<std::int32_t> codec = {0, 191, 2};
    const auto codecRows = generator->embedCodec(codec);
    ASSERT_TRUE(codecRows);
    // Plain table rows are held to 1e-12, whereas the text rows above pass through a projection
    // and need kTolerance.
    EXPECT_LT(nmseOf(*codecRows, reference.embedCodec(codec)), 1e-12);
    const std::vector<std::int32_t> residual = {1, 63, 7};
    // Code i is looked up in codebook i and the three rows are added into one, so the number and
    // order of the codes matter.
    const auto sum = generator->embedCodesSum(residual);
    ASSERT_TRUE(sum);
    EXPECT_LT(nmseOf(*sum, reference.embedCodesSum(residual)), 1e-12);

    struct Case {
        const char* what;
        Result<std::vector<float>, GenerationError> result;
    };
    // The calls run in order while the array is initialised; the loop only inspects stored
    // results. Upper-bound cases use the first id past the table, which would catch a check
    // written with > instead of >=.
    Case cases[] = {
        {"text id past the vocabulary", generator->embedText(std::vector<std::int32_t>{96})},
        {"negative codec id", generator->embedCodec(std::vector<std::int32_t>{-1})},
        {"codec id past the vocabulary", generator->embedCodec(std::vector<std::int32_t>{192})},
        // A talker control id must never index a predictor codebook.
        {"residual code past the codebook", generator->embedCodesSum(std::vector<std::int32_t>{1, 64, 2})},
        {"too few residual codes", generator->embedCodesSum(std::vector<std::int32_t>{1, 2})},
        {"predictor step code past the codebook", generator->predictorStep(64, 1)},
        {"first code past the codec vocabulary", generator->predictorBegin(randomRows(1, 64, 6), 192)},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.result) << c.what;
        EXPECT_EQ(c.result.error().kind, GenerationError::Kind::InvalidInput) << c.what;
    }
}

TEST_F(CodecGeneratorTest, FullContextAndAbortAreErrorsThatKeepTheCache)
{
    // Fills 15 of the 16 positions, leaving room for exactly one more.
    ASSERT_TRUE(generator->talkerForward(randomRows(15, 64, 7)));
    const auto tooMany = generator->talkerForward(randomRows(2, 64, 8));
    ASSERT_FALSE(tooMany);
    // 15 + 2 exceeds 16, so the whole call is refused; the one row that would have fitted is not
    // added either.
    EXPECT_EQ(tooMany.error().kind, GenerationError::Kind::ContextFull);
    EXPECT_EQ(generator->talkerLength(), 15);

    // Returns true whenever it is polled, so the next pass is told to stop although its one row
    // would fit.
    generator->setAbortCallback([] { return true; });
    const auto aborted = generator->talkerForward(randomRows(1, 64, 9));
    ASSERT_FALSE(aborted);
    EXPECT_EQ(aborted.error().kind, GenerationError::Kind::Aborted);
    // An aborted pass must not count its position, otherwise a retry would continue after a row
    // that was never completed.
    EXPECT_EQ(generator->talkerLength(), 15);
    generator->setAbortCallback({});
    // The same row is accepted once the callback is cleared, as the 16th and last position.
    EXPECT_TRUE(generator->talkerForward(randomRows(1, 64, 9)));
}

// Each test gets its own folder, since these tests write complete, incomplete and empty
// checkpoints that must not mix.
class CheckpointLoadingTest : public ::testing::Test {
protected:
    void SetUp() override { folder = makeTempFolder(); }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

// Loads into bare models rather than through CodecGenerator, so the parameters can be inspected
// afterwards. The expected counts are taken from the files, so the test still holds if the tiny
// checkpoint gains tensors.
TEST_F(CheckpointLoadingTest, PrintsItsCountsAndFillsEveryTensor)
{
    const auto checkpoint = SpeechModelCheckpoint::generate(SpeechModelCheckpoint::tinyTalker(), SpeechModelCheckpoint::tinyCodePredictor(), 3);
    checkpoint.write(folder);
    TalkerModel talker(checkpoint.talker);
    CodePredictorModel predictor(checkpoint.codePredictor);
    ::testing::internal::CaptureStdout();
    const auto loaded = TTSWeightLoader::loadTalkerAndCodePredictor(talker, predictor, folder);
    // Ends the capture before the assertion, so that a failure message reaches the real output.
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded) << loaded.error().errorDescription();
    // Every stored name is one weight, whichever network it belongs to.
    std::size_t talkerNames = 0, predictorNames = 0, total = 0;
    // Read again after the capture has ended, so anything this second load prints stays out of the
    // compared text.
    auto map = CommonWeightLoader::loadAllSafetensors(folder);
    ASSERT_TRUE(map);
    for (const auto& [name, array] : *map) {
        (void)array;
        ++total;
        // Predictor names also begin with "talker.", so the longer prefix has to be tested first.
        // A name with neither prefix counts towards the total alone.
        if (name.starts_with("talker.code_predictor.")) ++predictorNames;
        else if (name.starts_with("talker.")) ++talkerNames;
    }
    EXPECT_EQ(printed, "Loaded " + std::to_string(total) + " weights from safetensors\n"
                       "Found " + std::to_string(talkerNames) + " talker weights\n"
                       "Applied weights to Talker (2 layers)\n"
                       "Found " + std::to_string(predictorNames) + " code predictor weights\n"
                       "Applied weights to Code Predictor (2 layers)\n");
    // The folder's tokenizer files load through the real tokenizer.
    Qwen3Tokenizer tokenizer;
    ::testing::internal::CaptureStdout();
    const auto tokenizerLoaded = tokenizer.load(folder / "vocab.json");
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(tokenizerLoaded);
    EXPECT_EQ(tokenizer.encode("Hello"), (std::vector<int>{7}));

    std::size_t missing = 0;
    // Adds one for each required parameter left without data; optional ones may stay empty.
    talker.visitParameters([&](const std::string&, Parameter& p) { missing += p.isRequired() && !p.hasData(); });
    predictor.visitParameters([&](const std::string&, Parameter& p) { missing += p.isRequired() && !p.hasData(); });
    EXPECT_EQ(missing, 0u);
}

// Leaves out one tensor at a time, covering weights, a norm and a bias from both networks. The
// error must carry the full stored name, including the prefix that splitSpeechModelWeights
// removes.
TEST_F(CheckpointLoadingTest, MissingTensorFailsNamingIt)
{
    const auto checkpoint = SpeechModelCheckpoint::generate(SpeechModelCheckpoint::tinyTalker(), SpeechModelCheckpoint::tinyCodePredictor(), 4);
    for (const std::string key : {"talker.model.layers.1.mlp.down_proj.weight", "talker.model.layers.1.self_attn.k_norm.weight",
                                  "talker.text_projection.linear_fc2.bias", "talker.code_predictor.lm_head.2.weight",
                                  "talker.code_predictor.model.codec_embedding.0.weight"}) {
        // Clears the previous round's files, which contain the tensor now being left out. write()
        // therefore has to work when the folder does not exist.
        fs::remove_all(folder);
        checkpoint.write(folder, {key});
        // New models each round, because data kept from an earlier load could hide the missing
        // tensor.
        TalkerModel talker(checkpoint.talker);
        CodePredictorModel predictor(checkpoint.codePredictor);
        ::testing::internal::CaptureStdout();
        const auto loaded = TTSWeightLoader::loadTalkerAndCodePredictor(talker, predictor, folder);
        ::testing::internal::GetCapturedStdout();
        ASSERT_FALSE(loaded) << key;
        EXPECT_EQ(loaded.error().kind, WeightLoadingError::Kind::MissingRequiredWeight) << key;
        EXPECT_EQ(loaded.error().payload, key);
    }
    // A talker checkpoint with one layer fewer than the configuration.
    auto shallow = SpeechModelCheckpoint::tinyTalker();
    // The files then hold only layer 0 while tinyConfig() asks for two, so the first name reported
    // missing belongs to layer 1, counted from zero.
    shallow.numLayers = 1;
    fs::remove_all(folder);
    SpeechModelCheckpoint::generate(shallow, SpeechModelCheckpoint::tinyCodePredictor(), 5).write(folder);
    ::testing::internal::CaptureStdout();
    const auto generator = CodecGenerator::load(folder, tinyConfig(), {});
    ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(generator);
    EXPECT_EQ(generator.error().payload, "talker.model.layers.1.self_attn.q_proj.weight");

    fs::remove_all(folder);
    // The folder exists but is empty, which must be reported as no weights at all rather than as a
    // particular tensor missing.
    fs::create_directories(folder);
    const auto empty = CodecGenerator::load(folder, tinyConfig(), {});
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().kind, WeightLoadingError::Kind::NoWeightsFound);
}

// Both networks have a "model.norm.weight" once their prefixes are removed, so they need separate
// maps. Tested in the other order, the predictor's name would land in the talker's map as
// "code_predictor.model.norm.weight".
TEST(TTSWeightLoaderTest, SplitsNamesByNetworkPredictorFirst)
{
    WeightMap map;
    // The arrays are empty because only the names decide the split. "other.weight" matches neither
    // prefix, and the size checks below show that it is dropped.
    for (const char* name : {"talker.model.norm.weight", "talker.code_predictor.model.norm.weight", "other.weight"}) map[name] = {};
    const auto split = TTSWeightLoader::splitSpeechModelWeights(std::move(map));
    ASSERT_EQ(split.talker.size(), 1u);
    ASSERT_EQ(split.codePredictor.size(), 1u);
    EXPECT_TRUE(split.talker.contains("model.norm.weight"));
    EXPECT_TRUE(split.codePredictor.contains("model.norm.weight"));
}

}  // namespace
