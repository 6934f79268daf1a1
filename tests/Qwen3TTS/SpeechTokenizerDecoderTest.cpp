/*
 * Holds the speech tokenizer decoder to ReferenceDecoder, which computes the same layers from the
 * same weights without ggml graphs. Suite setup writes a tiny checkpoint to disk and reads it
 * twice: as a weight map for the reference and through the loader into the decoder under test. The
 * tests then go from single blocks to whole decodes, chunked decodes, batches and refused input.
 * The fixture's decoder, weights and folder are static and shared, so a test that alters the
 * decoder must put it back or leave its results unchanged for the tests that follow.
 */
#include "DecoderCheckpoint.h"
#include "GraphRunner.h"
#include "Qwen3TTS/DecoderWeightLoader.h"
#include "ReferenceDecoder.h"
#include "modelsupport/CommonWeightLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <utility>

namespace {

using Signal = ReferenceDecoder::Signal;
// Turns a frame index into a sample offset: the samples of frame f start at f · kFrame.
constexpr std::int64_t kFrame = SpeechTokenizerDecoder::kSamplesPerFrame;

// Owns the checkpoint folder and what is loaded from it once per suite, so the tests do not each
// pay for writing and loading a model.
class SpeechTokenizerDecoderTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. The config given to the decoder must be the
    // one the checkpoint was written with, or the tensor shapes would not fit.
    static void SetUpTestSuite()
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        s_folder = std::filesystem::temp_directory_path() / ("decoder-test-" + std::to_string(::getpid()));
        std::filesystem::create_directories(s_folder);
        DecoderCheckpoint::write(s_folder / "model.safetensors", DecoderCheckpoint::tinyConfig());
        s_weights = new WeightMap(CommonWeightLoader::loadAllSafetensors(s_folder).value());
        s_decoder = new SpeechTokenizerDecoder(DecoderCheckpoint::tinyConfig(), 2);
        auto loaded = TTSWeightLoader::loadSpeechTokenizerDecoder(*s_decoder, s_folder);
        ASSERT_TRUE(loaded) << loaded.error().errorDescription();
    }
    // The raw pointers are owned here. Deleting them is harmless even if setup stopped early,
    // since they start out null.
    static void TearDownTestSuite()
    {
        delete s_decoder;
        delete s_weights;
        std::filesystem::remove_all(s_folder);
    }

    // Uniform codes laid out as [batch][16 groups][frames] with the frame index running fastest,
    // so group g, frame t of the first item sits at g · frames + t. The range ends at 63 because
    // the tiny codebooks have 64 entries; a 64 would be refused.
    static CodecFrames randomCodes(std::int64_t frames, std::uint32_t seed, std::int64_t batch = 1)
    {
        std::mt19937 rng(seed);
        std::uniform_int_distribution<std::int32_t> code(0, 63);
        CodecFrames out{batch, 16, frames, {}};
        for (std::int64_t i = 0; i < batch * 16 * frames; ++i) out.codes.push_back(code(rng));
        return out;
    }
    // Returns the samples of all batch items in one flat vector. A failed decode records the error
    // and yields an empty vector, as a fatal assertion cannot be used in a function that returns a
    // value; callers notice through their size or equality checks.
    static std::vector<float> decode(const CodecFrames& frames)
    {
        auto samples = s_decoder->decode(frames);
        EXPECT_TRUE(samples) << samples.error().errorDescription();
        return samples ? *samples : std::vector<float>{};
    }

    static inline std::filesystem::path s_folder;
    static inline WeightMap* s_weights = nullptr;
    static inline SpeechTokenizerDecoder* s_decoder = nullptr;
};

// One layer seen from both sides: `build` adds the decoder's layer to a ggml graph, `reference`
// computes the same layer from the checkpoint's tensors.
struct BlockCase {
    const char* name;
    std::int64_t channels;
    std::int64_t stride;  // output positions per input position
    // `positions` is null for every case but the transformer, so the other builders must leave it
    // alone.
    std::function<ggml_tensor*(const SpeechTokenizerDecoder&, ggml_context*, ggml_tensor* x, ggml_tensor* positions)> build;
    std::function<Signal(const ReferenceDecoder&, const Signal&)> reference;
};

// The member indices and the checkpoint names of a case must point to the same layer, and they
// count differently. decoderBlocks[i] is "decoder.(i + 1)", and inside it block.1 is the
// transposed convolution, so residualUnits[j] is block.(j + 2): decoderBlocks[0]->residualUnits[2]
// reads "decoder.1.block.4".
std::vector<BlockCase> blockCases()
{
    using D = const SpeechTokenizerDecoder&;
    using R = const ReferenceDecoder&;
    return {
        {"conv kernel 7 dilation 9", 16, 1, [](D d, ggml_context* c, ggml_tensor* x, ggml_tensor*) { return d.decoderBlocks[0]->residualUnits[2]->conv1.forward(c, x); },
         [](R r, const Signal& x) { return r.causalConv(x, "decoder.1.block.4.conv1.conv", 9, 1); }},
        {"depthwise conv", 16, 1, [](D d, ggml_context* c, ggml_tensor* x, ggml_tensor*) { return d.preConvNeXt1.dwConv.forward(c, x); },
         [](R r, const Signal& x) { return r.causalConv(x, "upsample.0.1.dwconv.conv", 1, 16); }},
        {"transposed conv kernel 16 stride 8", 32, 8, [](D d, ggml_context* c, ggml_tensor* x, ggml_tensor*) { return d.decoderBlocks[0]->upsample.forward(c, x); },
         [](R r, const Signal& x) { return r.transposeConv(x, "decoder.1.block.1.conv", 8); }},
        {"transposed conv through ggml's own kernel", 32, 8,
         [](D d, ggml_context* c, ggml_tensor* x, ggml_tensor*) {
             // without the rearranged kernel the layer falls back to ggml_conv_transpose_1d
             auto& upsample = const_cast<CausalTransposeConv1d&>(d.decoderBlocks[0]->upsample);
             // The layer chooses its path while the graph is being built, so the pointer has to be
             // null just for the forward call. It is put back at once because the decoder is
             // shared with the other cases and tests.
             ggml_tensor* const saved = std::exchange(upsample.columnWeight, nullptr);
             ggml_tensor* out = upsample.forward(c, x);
             upsample.columnWeight = saved;
             return out;
         },
         [](R r, const Signal& x) { return r.transposeConv(x, "decoder.1.block.1.conv", 8); }},
        {"snake", 2, 1, [](D d, ggml_context* c, ggml_tensor* x, ggml_tensor*) { return d.finalSnake.forward(c, x); },
         [](R r, const Signal& x) { return r.snake(x, "decoder.5"); }},
        {"ConvNeXt", 16, 1, [](D d, ggml_context* c, ggml_tensor* x, ggml_tensor*) { return d.preConvNeXt1.forward(c, x); },
         [](R r, const Signal& x) { return r.convNeXt(x, "upsample.0.1"); }},
        {"residual unit dilation 3", 8, 1, [](D d, ggml_context* c, ggml_tensor* x, ggml_tensor*) { return d.decoderBlocks[1]->residualUnits[1]->forward(c, x); },
         [](R r, const Signal& x) { return r.residualUnit(x, "decoder.2.block.3", 3); }},
        {"decoder block stride 5", 16, 5, [](D d, ggml_context* c, ggml_tensor* x, ggml_tensor*) { return d.decoderBlocks[1]->forward(c, x); },
         [](R r, const Signal& x) { return r.decoderBlock(x, "decoder.2", 5); }},
        {"transformer", 16, 1,
         [](D d, ggml_context* c, ggml_tensor* x, ggml_tensor* positions) {
             // The other blocks take time as the first ggml dimension, the transformer takes
             // channels first, hence a transpose on the way in and another on the way out.
             return DecoderGraph::transposed(c, d.transformer.forward(c, DecoderGraph::transposed(c, x), positions));
         },
         [](R r, const Signal& x) { return r.transformer(x); }},
    };
}

// Every block against the loop-by-loop reference, and causal: changing the input at t0 leaves
// every output before t0 · stride as it was.
TEST_F(SpeechTokenizerDecoderTest, BlocksMatchTheReferenceAndAreCausal)
{
    // Reads the weight map directly, so a tensor the loader put in the wrong place shows up as a
    // mismatch.
    const ReferenceDecoder reference(*s_weights, DecoderCheckpoint::tinyConfig());
    GraphRunner runner;
    // Changing step 7 of 12 leaves unchanged steps before it and affected ones from it on. With
    // stride 8 the boundary falls at output 56 of 96.
    constexpr std::int64_t T = 12, t0 = 7;
    for (const BlockCase& block : blockCases()) {
        SCOPED_TRACE(block.name);
        std::mt19937 rng(5);
        std::normal_distribution<float> normal;
        // Indexed [channel][time]. The seed is set anew for each block, so adding or removing a
        // case does not change the input of the others.
        Signal x(static_cast<std::size_t>(block.channels), std::vector<double>(T));
        for (auto& row : x)
            for (double& v : row) v = normal(rng);
        // Builds and runs a fresh graph for the given input. Writing the rows one after another
        // makes time the fastest index, which matches the ggml shape {T, channels}.
        const auto run = [&](const Signal& input) {
            GraphRunner::Input in{{T, block.channels}, {}, {}};
            for (const auto& row : input)
                for (double v : row) in.values.push_back(static_cast<float>(v));
            GraphRunner::Input positions{{T}, {}, {}};
            for (std::int32_t t = 0; t < T; ++t) positions.ids.push_back(t);
            // an input the graph does not read gets no memory, so positions go only to the transformer
            const bool attends = std::string(block.name) == "transformer";
            std::vector<GraphRunner::Input> inputs{in};
            if (attends) inputs.push_back(positions);
            return runner.run(inputs, [&](ggml_context* ctx, const std::vector<ggml_tensor*>& t) {
                return block.build(*s_decoder, ctx, t[0], attends ? t[1] : nullptr);
            });
        };

        const auto out = run(x);
        const Signal expected = block.reference(reference, x);
        ASSERT_EQ(out.ne[0], T * block.stride);
        ASSERT_EQ(out.ne[1], static_cast<std::int64_t>(expected.size()));
        std::vector<float> flat;
        for (const auto& row : expected)
            for (double v : row) flat.push_back(static_cast<float>(v));
        EXPECT_LT(nmse(out.values, flat), 1e-10);

        Signal changed = x;
        // Every channel is shifted at t0, so a leak into the past shows whichever channel carries
        // it.
        for (auto& row : changed) row[t0] += 1.5;
        const auto after = run(changed);
        const std::int64_t boundary = t0 * block.stride;
        // Largest change on each side of the boundary. Output position t of channel c is at c ·
        // ne[0] + t.
        double earlier = 0, later = 0;
        for (std::int64_t c = 0; c < out.ne[1]; ++c)
            for (std::int64_t t = 0; t < out.ne[0]; ++t) {
                const double d = std::abs(after.values[c * out.ne[0] + t] - out.values[c * out.ne[0] + t]);
                (t < boundary ? earlier : later) = std::max(t < boundary ? earlier : later, d);
            }
        // Exact equality is intended: the outputs before the boundary come from the same
        // operations on the same numbers, so even a difference of one rounding step means a later
        // input was read.
        EXPECT_EQ(earlier, 0.0);
        EXPECT_GT(later, 1e-4);  // the change does reach the output
    }
}

// The activation's vectorised sin² against double precision over its whole fast range: near
// zero, near multiples of π/2 and far out, where the error of the reduction by π must stay far
// below the spacing of the float argument itself.
TEST(SnakeWave, SineSquaredMatchesDoublePrecision)
{
    // Hand-picked arguments around zero, multiples of π/2 and large values, followed by random
    // ones.
    std::vector<float> arguments{0.0f, 1e-20f, -1e-6f, 0.5f, 1.5707964f, 3.1415927f, -3.1415927f, 4.712389f, 100.0f, 31415.926f, -65535.5f, 99999.99f};
    std::mt19937 rng(7);
    // One draw per magnitude, because a single uniform draw up to 1e5 would put hardly any
    // arguments near zero.
    for (float magnitude : {1.0f, 10.0f, 1e3f, 1e5f}) {
        std::uniform_real_distribution<float> uniform(-magnitude, magnitude);
        for (int i = 0; i < 100000; ++i) arguments.push_back(uniform(rng));
    }
    double worst = 0;  // error over what the argument's precision allows
    float worstAt = 0;
    for (float v : arguments) {
        // At and beyond the limit the fast range ends, so the bound below is not asked of such
        // arguments.
        if (std::abs(v) >= DecoderGraph::kFastSineLimit) continue;
        const double s = std::sin(static_cast<double>(v));
        // Distance to the next larger float. It grows with the argument: about 1.2e-7 at 1, but
        // 0.0078 just below 1e5.
        const double spacing = std::nextafter(std::abs(v), INFINITY) - std::abs(v);
        // Error as a fraction of the allowance, so values under 1 pass. Near 1e5 the allowance is
        // 3e-7 + 0.0078 / 1000, about 8.1e-6; near 1 it is practically the 3e-7 alone.
        const double error = std::abs(DecoderGraph::sineSquared(v) - s * s) / (3e-7 + spacing / 1000);
        if (error > worst) worst = error, worstAt = v;
    }
    EXPECT_LT(worst, 1.0) << "at " << worstAt;
}

// Follows one input from codes to samples, which also covers the codebook lookup and the order of
// the blocks that the single-block test leaves out.
TEST_F(SpeechTokenizerDecoderTest, WholeDecodeMatchesTheReference)
{
    const ReferenceDecoder reference(*s_weights, DecoderCheckpoint::tinyConfig());
    const CodecFrames codes = randomCodes(6, 11);
    // The reference takes one list of codes per group, so the flat batch is split into 16 lists.
    std::vector<std::vector<std::int32_t>> groups(16);
    for (std::int64_t g = 0; g < 16; ++g)
        for (std::int64_t t = 0; t < codes.frames; ++t) groups[static_cast<std::size_t>(g)].push_back(codes.at(0, g, t));
    const std::vector<double> expected = reference.decode(groups);
    const std::vector<float> actual = decode(codes);
    ASSERT_EQ(actual.size(), expected.size());
    // The peak guards the error bound: two silent outputs would agree within 1e-4 and prove
    // nothing.
    double maxError = 0, peak = 0;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        maxError = std::max(maxError, std::abs(actual[i] - expected[i]));
        peak = std::max(peak, std::abs(expected[i]));
    }
    EXPECT_LT(maxError, 1e-4);
    EXPECT_GT(peak, 1e-3);  // the fixture produces a signal, not silence
}

TEST_F(SpeechTokenizerDecoderTest, ChangingAFrameLeavesEarlierSamplesUnchanged)
{
    CodecFrames codes = randomCodes(8, 3);
    const auto before = decode(codes);
    // Index g · 8 + 5 is frame 5 of group g in a batch of 8 frames. Adding 7 modulo 64 yields a
    // different code that is still valid, for example 60 becomes 3.
    for (std::int64_t g = 0; g < 16; ++g) codes.codes[static_cast<std::size_t>(g * 8 + 5)] = (codes.at(0, g, 5) + 7) % 64;
    const auto after = decode(codes);
    ASSERT_EQ(before.size(), after.size());
    // Frames 0 to 4 must match bit for bit; the check after the loop makes sure that the change
    // reaches the samples from frame 5 on.
    for (std::size_t i = 0; i < 5 * kFrame; ++i) ASSERT_EQ(before[i], after[i]) << "sample " << i;
    EXPECT_NE(std::vector<float>(before.begin() + 5 * kFrame, before.end()), std::vector<float>(after.begin() + 5 * kFrame, after.end()));
}

// Frame counts around the one-pass limit: 1920 samples per frame, all within [−1, 1]; the first
// window of a chunked decode is the full decode's, later windows see only 10 frames of context.
TEST_F(SpeechTokenizerDecoderTest, ChunkedDecodeGivesEveryFrameItsSamples)
{
    // 35 frames is the longest input decoded in one pass and 36 the shortest that is split.
    for (std::int64_t frames : {1, 4, 35, 36, 60}) {
        SCOPED_TRACE(frames);
        const CodecFrames codes = randomCodes(frames, 21);
        auto chunked = s_decoder->decodeToSamples(codes);
        ASSERT_TRUE(chunked);
        ASSERT_EQ(static_cast<std::int64_t>(chunked->size()), frames * kFrame);
        EXPECT_TRUE(std::all_of(chunked->begin(), chunked->end(), [](float s) { return s >= -1.0f && s <= 1.0f; }));
        const auto full = decode(codes);
        if (frames <= 35) {
            EXPECT_EQ(*chunked, full);  // one pass
            continue;
        }
        // the first window is the full decode's first 25 frames (causal), up to rounding
        for (std::int64_t i = 0; i < 25 * kFrame; ++i) ASSERT_NEAR((*chunked)[i], full[i], 1e-4) << "sample " << i;
        // later windows lose the attention to frames more than 10 back: about 0.004 on this fixture
        EXPECT_LT(nmse(*chunked, full), 0.02);
    }
}

// Equality is exact, so neither the batch size nor an item's neighbours may change a single bit of
// its samples.
TEST_F(SpeechTokenizerDecoderTest, BatchItemsDecodeAsAlone)
{
    const CodecFrames batch = randomCodes(5, 9, 2);
    const auto both = decode(batch);
    auto first = decode(batch.item(0));
    const auto second = decode(batch.item(1));
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(both, first);

    // The items are handed over in reverse, so a result list that did not follow the order of its
    // input would fail.
    auto each = s_decoder->decodeEachToSamples({batch.item(1), batch.item(0)});
    ASSERT_TRUE(each);
    ASSERT_EQ(each->size(), 2u);
    EXPECT_EQ((*each)[0], second);
    EXPECT_TRUE(s_decoder->decodeEachToSamples({})->empty());
}

// 36 frames take the chunked path, where several windows run one after another. The plain result
// has to be taken first, since nothing here undoes compileDecoder on the shared decoder.
TEST_F(SpeechTokenizerDecoderTest, CompiledDecodeReusesItsMemoryWithTheSameResult)
{
    const CodecFrames codes = randomCodes(36, 2);
    const auto plain = *s_decoder->decodeToSamples(codes);
    s_decoder->compileDecoder();
    s_decoder->warmUp();
    EXPECT_EQ(*s_decoder->decodeToSamples(codes), plain);
}

TEST_F(SpeechTokenizerDecoderTest, CodesOutsideTheCodebooksAreRefused)
{
    // 64 is the first index past the tiny codebooks, 2150 lies far outside, and -1 covers the
    // lower end.
    for (std::int32_t bad : {64, 2150, -1}) {
        CodecFrames codes = randomCodes(3, 1);
        // With 3 frames per group, index 20 is group 6, frame 2, so the check has to look beyond
        // the first group and frame.
        codes.codes[20] = bad;
        auto result = s_decoder->decode(codes);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, DecoderError::Kind::InvalidCodes);
    }
    // All codes are valid zeros, 15 groups of 2 frames; the group count alone is the reason to
    // refuse.
    CodecFrames tooFew{1, 15, 2, std::vector<std::int32_t>(30, 0)};
    EXPECT_FALSE(s_decoder->decode(tooFew));
}

// The error must carry the full checkpoint key, prefix included, so that a user can tell which
// tensor is absent.
TEST_F(SpeechTokenizerDecoderTest, MissingTensorsAreNamed)
{
    for (const std::string key : {"decoder.decoder.2.block.3.conv1.conv.bias", "decoder.quantizer.rvq_rest.vq.layers.14._codebook.embed",
                                  "decoder.quantizer.rvq_first.vq.layers.0._codebook.cluster_usage", "decoder.upsample.1.1.gamma"}) {
        SCOPED_TRACE(key);
        // A copy, so the shared map stays complete for the next key and the other tests.
        WeightMap weights = *s_weights;
        // Proves that the key was there to begin with; a mistyped name would otherwise test
        // nothing.
        ASSERT_EQ(weights.erase(key), 1u);
        // A fresh decoder takes the failing load, which keeps the shared one usable.
        SpeechTokenizerDecoder decoder(DecoderCheckpoint::tinyConfig(), 1);
        auto loaded = decoder.load(weights, "decoder");
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().kind, WeightLoadingError::Kind::MissingRequiredWeight);
        EXPECT_EQ(loaded.error().payload, key);
    }
}

}  // namespace
