#pragma once

#include "Qwen3TTS/Qwen3TTSConfig.h"
#include "modelsupport/Conv1d.h"
#include "modelsupport/Embedding.h"

#include <memory>
#include <vector>

// One codebook. The checkpoint holds either the table itself ("<prefix>._codebook.embed") or the
// running sums of a k-means codebook ("embedding_sum", "cluster_usage"), whose table is the sum
// divided row-wise by max(usage, 1e-7).
class VectorQuantizerCodebook final : public Module {
public:
    VectorQuantizerCodebook(std::int64_t codebookSize, std::int64_t dim);

    // ids I32 [T] → [dim, T]
    ggml_tensor* forward(ggml_context* ctx0, ggml_tensor* ids) const;

    Embedding embedding;

protected:
    Result<void, WeightLoadingError> loadParameters(const WeightMap& weights, const std::string& prefix) override;
};

class ResidualVectorQuantizer final : public Module {
public:
    ResidualVectorQuantizer(std::int64_t numQuantizers, std::int64_t codebookSize, std::int64_t dim, std::int64_t outputDim);

    // codes I32 [T, ≥ first + n] (row g holds group g): groups first … first + n − 1 → [outputDim, T]
    ggml_tensor* forward(ggml_context* ctx0, ggml_tensor* codes, std::int64_t firstGroup) const;

    std::vector<std::unique_ptr<VectorQuantizerCodebook>> quantizers;
    Conv1d outputProj;  // kernel 1, no bias: a per-position linear map
    std::int64_t numQuantizers;
};

class SplitResidualVectorQuantizer final : public Module {
public:
    explicit SplitResidualVectorQuantizer(const SpeechTokenizerDecoderConfig& config);

    // codes I32 [T, numQuantizers] → [hiddenSize, T]
    ggml_tensor* forward(ggml_context* ctx0, ggml_tensor* codes) const;

    ResidualVectorQuantizer rvqFirst;
    ResidualVectorQuantizer rvqRest;
};
