/*
 * Turns integer codec codes into continuous frame vectors by table lookup. Within one residual
 * quantizer, each code group selects a row from its own codebook, the rows are added up, and a
 * linear projection maps the sum to the output width. The split quantizer does this once for group
 * 0 and once for the remaining groups, then adds the two projected results. A codebook table is
 * either read as it stands or rebuilt from sums and counts while loading. The forward methods only
 * append nodes to a ggml graph, so the arithmetic happens when the caller computes that graph.
 */
#include "Qwen3TTS/ResidualVectorQuantizer.h"

#include "modelsupport/WeightRepack.h"

#include <algorithm>
#include <cstring>
#include <string>

VectorQuantizerCodebook::VectorQuantizerCodebook(std::int64_t codebookSize, std::int64_t dim) : embedding(codebookSize, dim)
{
    // The table's own key is derived, so the parameter is registered here rather than through the
    // embedding's "weight".
    registerParameter("_codebook", embedding.weight);
}

ggml_tensor* VectorQuantizerCodebook::forward(ggml_context* ctx0, ggml_tensor* ids) const
{
    return embedding.forward(ctx0, ids);
}

Result<void, WeightLoadingError> VectorQuantizerCodebook::loadParameters(const WeightMap& weights, const std::string& prefix)
{
    const std::string base = joinKey(prefix, "_codebook");
    auto direct = embedding.weight.loadFrom(weights, base + ".embed");
    if (!direct) return unexpected(std::move(direct).error());
    // True means the finished table was found and taken; false falls through to rebuilding it from
    // the sums.
    if (*direct) return {};

    const std::string sumKey = base + ".embedding_sum";
    const std::string usageKey = base + ".cluster_usage";
    const auto sum = weights.find(sumKey);
    // Neither form of the table is present here, so the error names the direct key rather than the
    // sum key.
    if (sum == weights.end()) return unexpected(WeightLoadingError{WeightLoadingError::Kind::MissingRequiredWeight, base + ".embed"});
    const auto usage = weights.find(usageKey);
    if (usage == weights.end()) return unexpected(WeightLoadingError{WeightLoadingError::Kind::MissingRequiredWeight, usageKey});

    const auto& shape = embedding.weight.shape();  // (codebookSize, dim)
    if (sum->second.shape != shape)
        return unexpected(WeightLoadingError{WeightLoadingError::Kind::IncompatibleWeights, sumKey + ": shape does not match the codebook"});
    if (usage->second.elementCount() != shape[0])
        return unexpected(WeightLoadingError{WeightLoadingError::Kind::IncompatibleWeights, usageKey + ": one count per entry expected"});
    const auto isFloat = [](SafetensorsDType t) {
        return t == SafetensorsDType::F32 || t == SafetensorsDType::F16 || t == SafetensorsDType::BF16;
    };
    if (!isFloat(sum->second.dtype) || !isFloat(usage->second.dtype))
        return unexpected(WeightLoadingError{WeightLoadingError::Kind::IncompatibleWeights, sumKey + ": float arrays expected"});

    std::vector<float> table = float32Values(sum->second);
    const std::vector<float> counts = float32Values(usage->second);
    const std::int64_t dim = shape[1];
    for (std::int64_t row = 0; row < shape[0]; ++row) {
        // The floor keeps an entry with no usage finite: a sum of 6 with count 3 gives 2, while a
        // sum of 0 with count 0 gives 0 / 1e-7 = 0 instead of NaN.
        const float divisor = std::max(counts[static_cast<std::size_t>(row)], 1e-7f);
        for (std::int64_t c = 0; c < dim; ++c) table[static_cast<std::size_t>(row * dim + c)] /= divisor;
    }
    std::vector<std::uint8_t> bytes(table.size() * sizeof(float));
    std::memcpy(bytes.data(), table.data(), bytes.size());
    // The type is F32 whatever the checkpoint stored, because both arrays were widened to float
    // before the division.
    embedding.weight.setData(sumKey, GGML_TYPE_F32, std::move(bytes));
    return {};
}

ResidualVectorQuantizer::ResidualVectorQuantizer(std::int64_t numQuantizers, std::int64_t codebookSize, std::int64_t dim,
                                                 std::int64_t outputDim)
    : outputProj(dim, outputDim, 1, 1, false), numQuantizers(numQuantizers)
{
    for (std::int64_t i = 0; i < numQuantizers; ++i) {
        // Each codebook is allocated separately, so the reference handed to registerChild stays
        // valid when the vector grows.
        quantizers.push_back(std::make_unique<VectorQuantizerCodebook>(codebookSize, dim));
        registerChild("vq.layers." + std::to_string(i), *quantizers.back());
    }
    registerChild("output_proj", outputProj);
}

ggml_tensor* ResidualVectorQuantizer::forward(ggml_context* ctx0, ggml_tensor* codes, std::int64_t firstGroup) const
{
    const std::int64_t n_tokens = codes->ne[0];
    ggml_tensor* cur = nullptr;
    for (std::int64_t i = 0; i < numQuantizers; ++i) {
        // Row offsets are in bytes: with 35 contiguous I32 frames nb[1] is 140, so firstGroup 1
        // and i 2 view row 3 at byte 420.
        ggml_tensor* ids = ggml_view_1d(ctx0, codes, n_tokens, static_cast<std::size_t>(firstGroup + i) * codes->nb[1]);
        ggml_tensor* entry = quantizers[static_cast<std::size_t>(i)]->forward(ctx0, ids);  // [dim, T]
        // The first entry starts the sum, so at least one quantizer is needed for cur to be set
        // after the loop.
        cur = cur ? ggml_add(ctx0, cur, entry) : entry;
    }
    // Dropping the kernel's leading axis of length 1 leaves a [dim, out] matrix, and multiplying
    // it with [dim, T] gives [out, T] without transposing the frames.
    ggml_tensor* w = outputProj.weight.tensor();  // [1, dim, out]
    return ggml_mul_mat(ctx0, ggml_reshape_2d(ctx0, w, w->ne[1], w->ne[2]), cur);
}

SplitResidualVectorQuantizer::SplitResidualVectorQuantizer(const SpeechTokenizerDecoderConfig& config)
    : rvqFirst(1, config.semanticCodebookSize, config.codebookDim, config.hiddenSize),
      rvqRest(config.numQuantizers - 1, config.acousticCodebookSize, config.codebookDim, config.hiddenSize)
{
    registerChild("rvq_first", rvqFirst);
    registerChild("rvq_rest", rvqRest);
}

ggml_tensor* SplitResidualVectorQuantizer::forward(ggml_context* ctx0, ggml_tensor* codes) const
{
    // The halves are added after projection because each has its own output matrix; the second
    // starts at row 1, right after the semantic group.
    return ggml_add(ctx0, rvqFirst.forward(ctx0, codes, 0), rvqRest.forward(ctx0, codes, 1));
}
