/*
 * Checks quantized layers, embeddings and convolution kernels from stored weights to computed
 * output. A typical test writes random or counted tensors to a temporary safetensors file, loads
 * them back, applies them to a layer and uploads that to the runner's backend. The result is then
 * compared with a float reference computed here, or with the stored values at their reordered
 * positions. Weights have to be applied before the upload, and the upload has to come before a
 * graph runs. Other tests stop earlier and check the error reported for missing or mismatched
 * tensors.
 */
#include "GraphRunner.h"
#include "MlxQuantizedFixture.h"
#include "SafetensorsWriter.h"
#include "modelsupport/CommonWeightLoader.h"
#include "modelsupport/ModuleWeights.h"
#include "modelsupport/PreQuantizedEmbedding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace fs = std::filesystem;

namespace {

// Loads the tensors a writer holds through a real file, as the model does.
WeightMap roundTrip(const SafetensorsWriter& writer)
{
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/quantized-layers.XXXXXX";
    const fs::path dir = ::mkdtemp(pattern);
    writer.write(dir / "model.safetensors");
    auto weights = CommonWeightLoader::loadAllSafetensors(dir);
    fs::remove_all(dir);  // the mapping outlives the name
    EXPECT_TRUE(weights);
    // A failed load is recorded by the EXPECT and gives an empty map, so the caller goes on
    // without dereferencing an error. ASSERT can't be used here because it needs a function
    // returning void.
    return weights ? *weights : WeightMap{};
}

// Standard normal values, repeatable for a given seed, so both signs reach the activation and the
// products.
std::vector<float> randomInput(std::size_t n, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal;
    std::vector<float> x(n);
    for (auto& v : x) v = normal(rng);
    return x;
}

// y[r] = Σ_c W[r, c] x[c] for each of `tokens` columns of x.
std::vector<float> matmul(const std::vector<float>& w, std::int64_t rows, std::int64_t cols, const std::vector<float>& x, std::int64_t tokens)
{
    std::vector<float> y(static_cast<std::size_t>(rows * tokens));
    for (std::int64_t t = 0; t < tokens; ++t)
        for (std::int64_t r = 0; r < rows; ++r) {
            // Summing in double keeps the reference's own rounding small beside the tight limit
            // used for F32 weights.
            double sum = 0;
            for (std::int64_t c = 0; c < cols; ++c) sum += static_cast<double>(w[r * cols + c]) * x[t * cols + c];
            y[t * rows + r] = static_cast<float>(sum);
        }
    return y;
}

// Holds the three matrices of a gated MLP together with a writer that already contains them, so
// the same data feeds the loader and the reference.
struct MlpFixture {
    MlxQuantizedFixture gate, up, down;
    SafetensorsWriter writer;

    // Rows are outputs and columns are inputs, so gate and up are inter × hidden while down is the
    // reverse. Gate and up have the same shape, and their different seeds make a swap of the two
    // visible in the output.
    MlpFixture(std::int64_t hidden, std::int64_t inter, const char* scaleDType)
        : gate(MlxQuantizedFixture::random(inter, hidden, 64, 4, scaleDType, 1, 0.01f)),
          up(MlxQuantizedFixture::random(inter, hidden, 64, 4, scaleDType, 2, 0.01f)),
          down(MlxQuantizedFixture::random(hidden, inter, 64, 4, scaleDType, 3, 0.01f))
    {
        gate.addTo(writer, "layers.0.mlp.gate_proj");
        up.addTo(writer, "layers.0.mlp.up_proj");
        down.addTo(writer, "layers.0.mlp.down_proj");
    }

    // Computes down(SiLU(gate x) · up x) with dequantised weights and no biases. Tokens lie one
    // after another, so x needs hidden × tokens values.
    std::vector<float> reference(const std::vector<float>& x, std::int64_t hidden, std::int64_t inter, std::int64_t tokens) const
    {
        std::vector<float> g = matmul(gate.dequantised(), inter, hidden, x, tokens);
        const std::vector<float> u = matmul(up.dequantised(), inter, hidden, x, tokens);
        // SiLU is g times the sigmoid of g: an input of 2 gives 2 / (1 + 0.135), about 1.76,
        // before the product with u.
        for (std::size_t i = 0; i < g.size(); ++i) g[i] = g[i] / (1.0f + std::exp(-g[i])) * u[i];
        return matmul(down.dequantised(), hidden, inter, g, tokens);
    }
};

struct MlpCase {
    const char* name;
    const char* scaleDType;
    // The type the gate weight should have after loading, which shows whether the 4-bit form was
    // kept or expanded to floats.
    ggml_type expectedType;
    // Q4_1 products quantise the activations to 8 bits (about 1e-4 here); F32 ones do not. A
    // misplaced nibble or scale gives an error of order 1.
    double maxNmse;
};

class QuantizedMLPTest : public testing::TestWithParam<MlpCase> {};

TEST_P(QuantizedMLPTest, MatchesAFloatReference)
{
    const MlpCase& c = GetParam();
    // Both widths are multiples of the group size 64: a gate row has 16 groups and a down row has
    // 48.
    constexpr std::int64_t hidden = 1024, inter = 3072, tokens = 5;
    const MlpFixture fixture(hidden, inter, c.scaleDType);
    const WeightMap weights = roundTrip(fixture.writer);

    QuantizedMLP mlp(hidden, inter, 64, 4);
    auto applied = CommonWeightLoader::applyQuantizedMLP(mlp, "layers.0.mlp", weights);
    ASSERT_TRUE(applied) << applied.error().errorDescription();
    // Checked before running, since a weight expanded to F32 would also pass the looser Q4_1 error
    // limit.
    EXPECT_EQ(mlp.gateProj.weight().type(), c.expectedType);
    GraphRunner runner;
    auto uploaded = ModuleWeights::upload(mlp, runner.backend());
    ASSERT_TRUE(uploaded) << uploaded.error().errorDescription();

    const std::vector<float> x = randomInput(hidden * tokens, 7);
    // An input is a shape, float values and integer values, with the unused list left empty. The
    // shape is in ggml order, innermost dimension first.
    const auto out = runner.run({{{hidden, tokens, 1}, x, {}}}, [&](ggml_context* ctx, const auto& in) { return mlp.forward(ctx, in[0]); });

    EXPECT_EQ(out.ne, (std::vector<std::int64_t>{hidden, tokens, 1, 1}));  // (1, 5, 1024) in, (1, 5, 1024) out
    EXPECT_LT(nmse(out.values, fixture.reference(x, hidden, inter, tokens)), c.maxNmse);

    // Without biases a zero input has to give exactly zero: SiLU(0) is 0, and so are the products
    // after it. This would expose an offset from the quantized form that fails to cancel.
    const auto zeros = runner.run({{{hidden, tokens, 1}, std::vector<float>(hidden * tokens, 0.0f), {}}},
                                  [&](ggml_context* ctx, const auto& in) { return mlp.forward(ctx, in[0]); });
    for (float v : zeros.values) ASSERT_EQ(v, 0.0f);
}

// The lambda turns the case name into the test's suffix, so names may hold only letters, digits
// and underscores and must differ.
INSTANTIATE_TEST_SUITE_P(Scales, QuantizedMLPTest,
                         testing::Values(MlpCase{"bf16RepackedToQ4_1", "BF16", GGML_TYPE_Q4_1, 1e-3},
                                         MlpCase{"f32Dequantised", "F32", GGML_TYPE_F32, 1e-9}),
                         [](const testing::TestParamInfo<MlpCase>& info) { return std::string(info.param.name); });

// Uses one quantized table in both directions: looking up rows by id, and multiplying an input by
// the whole table to score the ids.
TEST(PreQuantizedEmbeddingTest, LooksUpExactRowsAndScoresEveryRow)
{
    constexpr std::int64_t count = 96, dims = 128;
    const auto table = MlxQuantizedFixture::random(count, dims, 64, 4, "BF16", 11, 0.05f);
    SafetensorsWriter writer;
    table.addTo(writer, "codec_embedding");
    PreQuantizedEmbedding embedding(count, dims, 64, 4);
    ASSERT_TRUE(embedding.load(roundTrip(writer), "codec_embedding"));
    GraphRunner runner;
    auto uploaded = ModuleWeights::upload(embedding, runner.backend());
    ASSERT_TRUE(uploaded);

    // Covers the first and last rows, a repeated id and an unsorted order, so a lookup that merely
    // copies rows in sequence fails.
    const std::vector<std::int32_t> ids{5, 0, 95, 5, 17, 42};  // shape (2, 3)
    const auto rows = runner.run({{{3, 2}, {}, ids}}, [&](ggml_context* ctx, const auto& in) { return embedding.lookup(ctx, in[0]); });
    // The id shape follows the row width in reversed order: (2, 3) ids give 128, 3, 2.
    EXPECT_EQ(rows.ne, (std::vector<std::int64_t>{dims, 3, 2, 1}));
    const std::vector<float> dequantised = table.dequantised();
    // Lookup has to match the float formula exactly, with no tolerance. For i = 2 the id is 95, so
    // output from 256 is compared with the table from 12160.
    for (std::size_t i = 0; i < ids.size(); ++i)
        for (std::int64_t d = 0; d < dims; ++d)
            ASSERT_EQ(rows.values[i * dims + d], dequantised[ids[i] * dims + d]) << "id " << ids[i] << " element " << d;

    const std::vector<float> x = randomInput(dims, 3);
    const auto scores = runner.run({{{dims, 1, 1}, x, {}}}, [&](ggml_context* ctx, const auto& in) { return embedding.asLinear(ctx, in[0]); });
    EXPECT_EQ(scores.ne, (std::vector<std::int64_t>{count, 1, 1, 1}));
    // Scores are sums over 128 products, so they get an error limit instead of the exact match
    // asked of the rows.
    EXPECT_LT(nmse(scores.values, matmul(dequantised, count, dims, x, 1)), 1e-3);
}

// One way to spoil a complete set of tensors, and the error kind the loader should report for it.
struct LoadFailureCase {
    const char* name;
    const char* missingOrBadKey;  // this key is left out, or written wrongly when `replacement` is set
    // Null means the key is left out, and the shape is then ignored.
    const char* replacementDType;
    std::vector<std::int64_t> replacementShape;
    WeightLoadingError::Kind expected;
};

class QuantizedLinearLoadTest : public testing::TestWithParam<LoadFailureCase> {};

// Starts from a complete set, removes or replaces a single tensor, and expects an error that names
// that key.
TEST_P(QuantizedLinearLoadTest, RejectsIncompleteOrMismatchedWeights)
{
    const LoadFailureCase& c = GetParam();
    // With 64 columns, 4 bits and groups of 32, the right shapes are {8, 8} for the packed words
    // and {8, 2} for scales and biases.
    const auto matrix = MlxQuantizedFixture::random(8, 64, 32, 4, "BF16", 5);
    SafetensorsWriter full;
    matrix.addTo(full, "proj");
    full.addF32("proj.bias", {8}, std::vector<float>(8, 1.0f));
    // Holds just the replacement tensor, and stays empty in the cases where a key is missing.
    SafetensorsWriter writer;
    for (const char* key : {"proj.weight", "proj.scales", "proj.biases", "proj.bias"}) {
        if (std::string(key) != c.missingOrBadKey) continue;
        if (c.replacementDType) {
            std::int64_t n = 1;
            for (auto d : c.replacementShape) n *= d;
            // Zero bytes are enough, as the case is about shape or dtype. The 4 bytes per element
            // fit the U32, I32 and F32 replacements used below; a dtype of another width would
            // need a different size.
            writer.add(key, c.replacementDType, c.replacementShape, std::vector<std::uint8_t>(static_cast<std::size_t>(n) * 4));
        }
    }
    // Everything else as it should be.
    WeightMap weights = roundTrip(full);
    const WeightMap replaced = roundTrip(writer);
    // Erasing first covers both kinds of case: the key stays absent when there is no replacement,
    // and otherwise the loop below puts the bad tensor in its place.
    weights.erase(c.missingOrBadKey);
    for (const auto& [key, array] : replaced) weights[key] = array;

    // The third argument asks for a bias, which is why a missing proj.bias counts as an error
    // here.
    QuantizedLinear layer(64, 8, true, 32, 4);
    auto applied = CommonWeightLoader::applyQuantizedLinear(layer, "proj", weights);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().kind, c.expected);
    EXPECT_NE(applied.error().payload.find(c.missingOrBadKey), std::string::npos) << applied.error().errorDescription();
}

// Each replacement differs from the right tensor in one respect. For example, packedShape has 16
// words per row where 64 columns of 4 bits need 8, while packedDtype keeps {8, 8} and changes the
// type alone.
INSTANTIATE_TEST_SUITE_P(
    Keys, QuantizedLinearLoadTest,
    testing::Values(LoadFailureCase{"missingWeight", "proj.weight", nullptr, {}, WeightLoadingError::Kind::MissingRequiredWeight},
                    LoadFailureCase{"missingScales", "proj.scales", nullptr, {}, WeightLoadingError::Kind::MissingRequiredWeight},
                    LoadFailureCase{"missingBiases", "proj.biases", nullptr, {}, WeightLoadingError::Kind::MissingRequiredWeight},
                    LoadFailureCase{"missingBias", "proj.bias", nullptr, {}, WeightLoadingError::Kind::MissingRequiredWeight},
                    LoadFailureCase{"packedShape", "proj.weight", "U32", {8, 16}, WeightLoadingError::Kind::IncompatibleWeights},
                    LoadFailureCase{"packedDtype", "proj.weight", "I32", {8, 8}, WeightLoadingError::Kind::IncompatibleWeights},
                    LoadFailureCase{"scalesShape", "proj.scales", "F32", {8, 1}, WeightLoadingError::Kind::IncompatibleWeights},
                    LoadFailureCase{"scalesDtype", "proj.scales", "U32", {8, 2}, WeightLoadingError::Kind::IncompatibleWeights},
                    LoadFailureCase{"biasShape", "proj.bias", "F32", {9}, WeightLoadingError::Kind::IncompatibleWeights}),
    [](const testing::TestParamInfo<LoadFailureCase>& info) { return std::string(info.param.name); });

// Contrasts two kinds of absent tensor: a bias the layer was built without is accepted, while a
// weight that was never loaded stops the upload.
TEST(ModuleLoadingTest, OptionalBiasStaysAbsentAndUnloadedRequiredParametersBlockUpload)
{
    const auto matrix = MlxQuantizedFixture::random(8, 64, 64, 4, "BF16", 9);
    SafetensorsWriter writer;
    matrix.addTo(writer, "codec_head");
    const WeightMap weights = roundTrip(writer);

    // Built with the bias flag false, so the lack of codec_head.bias in the file is not an error.
    QuantizedLinear head(64, 8, false, 64, 4);
    ASSERT_TRUE(CommonWeightLoader::applyQuantizedLinear(head, "codec_head", weights));
    EXPECT_EQ(head.weight().key(), "codec_head.weight");
    EXPECT_FALSE(head.bias().hasData());

    // Nothing is applied to this module, so the upload should fail and name its first weight by
    // its path inside the module, with no checkpoint prefix.
    QuantizedMLP untouched(64, 128, 64, 4);
    GraphRunner runner;
    auto uploaded = ModuleWeights::upload(untouched, runner.backend());
    ASSERT_FALSE(uploaded);
    EXPECT_EQ(uploaded.error().errorDescription(), "Missing required weight: gate_proj.weight");

    // Uses the same backend again, so the failed upload above must not have spoiled it.
    auto headUploaded = ModuleWeights::upload(head, runner.backend());
    ASSERT_TRUE(headUploaded);
    EXPECT_NE(head.weight().tensor(), nullptr);
    // The absent bias did not block the upload, and its tensor pointer stays null.
    EXPECT_EQ(head.bias().tensor(), nullptr);
}

TEST(ModuleLoadingTest, UnquantizedFloatWeightIsTakenAsStored)
{
    SafetensorsWriter writer;
    // There are no scales or biases beside this weight, and the loader has to accept it as a plain
    // float matrix of 8 outputs by 64 inputs.
    writer.addBF16("lm_head.weight", {8, 64}, randomInput(8 * 64, 4));
    QuantizedLinear head(64, 8, false, 64, 4);
    ASSERT_TRUE(CommonWeightLoader::applyQuantizedLinear(head, "lm_head", roundTrip(writer)));
    EXPECT_EQ(head.weight().type(), GGML_TYPE_BF16);
}

// Uploads `layer` and reads back its F32 parameter `weight` (empty when that fails).
std::vector<float> uploadedFloats(Module& layer, const Parameter& weight)
{
    GraphRunner runner;
    auto uploaded = ModuleWeights::upload(layer, runner.backend());
    EXPECT_TRUE(uploaded);
    // The type check has to come before the read: the buffer is sized as one float per element,
    // which matches ggml_nbytes for F32 but not for other types.
    if (!uploaded || !weight.tensor() || weight.tensor()->type != GGML_TYPE_F32) return {};
    std::vector<float> values(static_cast<std::size_t>(ggml_nelements(weight.tensor())));
    // Goes through the backend call because the tensor may not lie in host memory, and copies the
    // values while the runner still exists.
    ggml_backend_tensor_get(weight.tensor(), values.data(), 0, ggml_nbytes(weight.tensor()));
    return values;
}

// Stored channels-last (out, kernel, in) weights are reordered into ggml's kernel layout.
TEST(ModuleLoadingTest, ConvolutionWeightsAreReorderedFromChannelsLast)
{
    // Three different sizes make swapped axes show up, and giving each element its own index as
    // value identifies where it came from.
    constexpr std::int64_t out = 2, in = 3, kernel = 4;
    std::vector<float> stored(out * kernel * in);
    for (std::size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<float>(i);
    SafetensorsWriter writer;
    writer.addF32("conv.weight", {out, kernel, in}, stored);
    writer.addF32("conv.bias", {out}, {1, 2});
    writer.addF32("tconv.weight", {out, kernel, in}, stored);
    const WeightMap weights = roundTrip(writer);

    Conv1d conv(in, out, kernel, 1, true);
    ConvTransposed1d tconv(in, out, kernel, false);
    ASSERT_TRUE(CommonWeightLoader::applyConv1d(conv, "conv", weights, false));
    ASSERT_TRUE(CommonWeightLoader::applyConvTransposed1d(tconv, "tconv", weights, false));
    // The channels-first flag with the wrong layout is a shape error, not a silent misread.
    Conv1d wrong(in, out, kernel, 1, true);
    // Read as channels-first, {2, 4, 3} would mean 4 inputs and a kernel of 3, which disagrees
    // with the layer's 3 and 4.
    EXPECT_FALSE(CommonWeightLoader::applyConv1d(wrong, "conv", weights, true));

    const std::vector<float> convData = uploadedFloats(conv, conv.weight), tconvData = uploadedFloats(tconv, tconv.weight);
    // The helper returns an empty vector on failure, so the sizes are asserted before the loops
    // index into the data.
    ASSERT_EQ(convData.size(), stored.size());
    ASSERT_EQ(tconvData.size(), stored.size());
    for (std::int64_t o = 0; o < out; ++o)
        for (std::int64_t i = 0; i < in; ++i)
            for (std::int64_t k = 0; k < kernel; ++k) {
                // For o = 1, i = 0, k = 2 the stored index is 18; the same value should be at 14
                // in the convolution and at 6 in the transposed one.
                const float expected = stored[(o * kernel + k) * in + i];
                EXPECT_EQ(convData[(o * in + i) * kernel + k], expected);   // (out, in, kernel)
                EXPECT_EQ(tconvData[(i * out + o) * kernel + k], expected); // (in, out, kernel)
            }
}

// Channels-innermost kernels are kept reordered in F32 whatever the checkpoint holds: mapped F32
// (reordered while uploading), BF16 (converted at load) or an array in memory (reordered at load).
TEST(ModuleLoadingTest, ChannelsInnermostKernelsAreKeptReordered)
{
    constexpr std::int64_t out = 2, in = 3, kernel = 4;
    std::vector<float> stored(out * in * kernel);
    // BF16 has 8 significant bits, so whole numbers up to 256 keep their value; the largest here
    // is 23.
    for (std::size_t i = 0; i < stored.size(); ++i) stored[i] = static_cast<float>(i);  // exact in BF16 too
    struct Case {
        const char* name;
        bool bf16;
        bool inMemory;
    };
    for (const Case& c : {Case{"mapped F32", false, false}, Case{"mapped BF16", true, false}, Case{"F32 in memory", false, true}}) {
        SCOPED_TRACE(c.name);
        SafetensorsWriter writer;
        for (const char* name : {"conv.weight", "tconv.weight"}) {
            // The first letter tells conv from tconv. Both are stored channels-first, but the
            // transposed kernel has its input channels outermost.
            const std::vector<std::int64_t> shape = name[0] == 'c' ? std::vector<std::int64_t>{out, in, kernel}
                                                                   : std::vector<std::int64_t>{in, out, kernel};
            if (c.bf16) writer.addBF16(name, shape, stored);
            else writer.addF32(name, shape, stored);
        }
        WeightMap weights = roundTrip(writer);
        // Owns the bytes the map entries point to, so it is declared outside the branch and lives
        // through the loads and uploads below.
        std::vector<std::vector<std::byte>> copies;  // the in-memory arrays' bytes
        if (c.inMemory)
            for (auto& [name, array] : weights) {
                // The order matters: copy the bytes while the file still backs them, point the
                // array at the copy, then drop the file. Growth of the outer vector moves the
                // inner ones, which keeps their heap buffers and so the pointers already handed
                // out.
                copies.emplace_back(array.data, array.data + array.size);
                array.data = copies.back().data();
                array.file.reset();
            }

        Conv1d conv(in, out, kernel, 1, false, Conv1d::Layout::ChannelsInnermost);
        ConvTransposed1d tconv(in, out, kernel, false, ConvTransposed1d::Layout::ChannelsInnermost);
        ASSERT_TRUE(conv.load(weights, "conv"));
        ASSERT_TRUE(tconv.load(weights, "tconv"));
        // F32 whatever was stored, else empty
        const std::vector<float> convData = uploadedFloats(conv, conv.weight), tconvData = uploadedFloats(tconv, tconv.weight);
        ASSERT_EQ(convData.size(), stored.size());
        ASSERT_EQ(tconvData.size(), stored.size());
        // The kept shape is listed outermost first, so the input channels come last in both
        // kernels and are contiguous in memory.
        EXPECT_EQ(conv.weight.keptShape(), (std::vector<std::int64_t>{out, kernel, in}));
        EXPECT_EQ(tconv.weight.keptShape(), (std::vector<std::int64_t>{kernel, out, in}));
        for (std::int64_t o = 0; o < out; ++o)
            for (std::int64_t i = 0; i < in; ++i)
                for (std::int64_t k = 0; k < kernel; ++k) {
                    // For o = 1, i = 0, k = 2 the convolution's stored index 14 moves to 18, and
                    // the transposed one's 6 moves to 15.
                    EXPECT_EQ(convData[(o * kernel + k) * in + i], stored[(o * in + i) * kernel + k]);   // (out, kernel, in)
                    EXPECT_EQ(tconvData[(k * out + o) * in + i], stored[(i * out + o) * kernel + k]);  // (kernel, out, in)
                }
    }
}

}  // namespace
