#pragma once

#include "SpeechModelCheckpoint.h"

#include <cstdint>
#include <string>
#include <vector>

// The talker and the code predictor written out as plain loops over doubles, straight from the
// checkpoint's values, for comparison with the ggml graphs. Sequences are row-major
// [positions][width]; attention is causal over the whole sequence given, positions from 0.
// Deliberate faults of the reference, to show the comparison notices them.
struct ReferenceFaults {
    bool kvHeadByModulo = false;   // query head h reads key/value head h % kvHeads
    bool interleavedRope = false;  // pairs (2i, 2i + 1) in place of (i, i + headDim/2)
};

class ReferenceTransformer {
public:
    using Faults = ReferenceFaults;

    explicit ReferenceTransformer(const SpeechModelCheckpoint& checkpoint, Faults faults = {});

    struct TalkerResult {
        std::vector<double> logits;  // [n][codecVocabSize]
        std::vector<double> hidden;  // [n][hiddenSize]
    };
    TalkerResult talker(const std::vector<double>& embeddings) const;

    std::vector<double> embedText(const std::vector<std::int32_t>& ids) const;
    std::vector<double> embedCodec(const std::vector<std::int32_t>& ids) const;
    std::vector<double> embedCodesSum(const std::vector<std::int32_t>& codes) const;

    // Logits of groups 1 … numCodeGroups − 1 for one frame: the sequence [talkerHidden,
    // codec(firstCode), table 0(codes[0]), …], head s read at position s + 1.
    std::vector<std::vector<double>> predictor(const std::vector<double>& talkerHidden, std::int32_t firstCode,
                                               const std::vector<std::int32_t>& codes) const;

private:
    struct Stack {
        std::string layerPattern;  // "talker.model.layers.%d"
        std::int64_t layers, hidden, heads, kvHeads, headDim;
        double ropeTheta, eps;
    };
    std::vector<double> runLayers(const Stack& stack, std::vector<double> x, std::int64_t n) const;
    std::vector<double> linear(const std::string& name, const std::vector<double>& x, std::int64_t n) const;
    std::vector<double> rmsNorm(const std::string& weight, const std::vector<double>& x, std::int64_t width, double eps) const;
    std::vector<double> rows(const std::string& table, const std::vector<std::int32_t>& ids) const;
    void rope(double* v, std::int64_t headDim, std::int64_t position, double theta) const;

    const SpeechModelCheckpoint& m_checkpoint;
    Faults m_faults;
};

// Normalised mean squared error of `actual` against `expected`.
double nmseOf(const std::vector<float>& actual, const std::vector<double>& expected);
std::vector<double> toDouble(const std::vector<float>& values);
