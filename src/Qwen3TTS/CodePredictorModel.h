#pragma once

#include "Qwen3TTS/DecoderLayer.h"
#include "Qwen3TTS/Qwen3TTSConfig.h"
#include "modelsupport/Embedding.h"

#include <memory>
#include <vector>

// The code predictor: given the talker's hidden state and a frame's first code, predicts the
// frame's other codes one group at a time. Table i of `codecEmbeddings` embeds codes of group
// i + 1 and head i gives the logits of group i + 1.
class CodePredictorModel final : public Module {
public:
    explicit CodePredictorModel(const CodePredictorConfig& config);

    // inputs: [hiddenSize, L, rows] → logits [vocabSize, L, rows] of head `generationStep`. With
    // `lastOnly`, only the last position of each row reaches the norm and the head.
    ggml_tensor* build(ggml_context* ctx0, ggml_cgraph* gf, ggml_tensor* inputs, const AttentionInputs& in, const KVCache& cache,
                       int generationStep, bool lastOnly) const;
    // ids: I32 [n] of group `group` + 1 → [hiddenSize, n]
    ggml_tensor* embedCode(ggml_context* ctx0, ggml_tensor* ids, int group) const;
    // codes: I32 [numCodeGroups − 1], groups 1… of one frame → the sum of their embeddings [hiddenSize, 1]
    ggml_tensor* embedCodesSum(ggml_context* ctx0, ggml_tensor* codes) const;

    int headCount() const { return static_cast<int>(lmHeads.size()); }

    CodePredictorConfig config;
    std::vector<std::unique_ptr<Embedding>> codecEmbeddings;
    std::vector<std::unique_ptr<CodePredictorDecoderLayer>> layers;
    RMSNorm norm;
    std::vector<std::unique_ptr<QuantizedLinear>> lmHeads;
};
