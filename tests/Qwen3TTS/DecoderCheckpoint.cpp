/*
 * Fills a small decoder checkpoint with random numbers. A decoder is built from the configuration
 * just to walk its parameter tree; the path and shape of each parameter then choose the stored
 * form and the spread of its values. One generator feeds the draws in visiting order, so an added
 * or moved draw changes the values that come after it, even with the same seed.
 */
#include "DecoderCheckpoint.h"

#include "Qwen3TTS/SpeechTokenizerDecoder.h"
#include "SafetensorsWriter.h"

#include <cmath>
#include <random>

namespace DecoderCheckpoint {

SpeechTokenizerDecoderConfig tinyConfig()
{
    // Two heads of 8 make up the hidden size of 16, so these fields must change together. Fields
    // not set here keep their defaults, the strides among them.
    SpeechTokenizerDecoderConfig config;
    config.latentDim = 16;
    config.decoderDim = 32;
    config.hiddenSize = 16;
    config.numHeads = 2;
    config.numKVHeads = 2;
    config.headDim = 8;
    config.numLayers = 2;
    config.semanticCodebookSize = 64;
    config.acousticCodebookSize = 64;
    config.codebookDim = 8;
    return config;
}

void write(const std::filesystem::path& file, const SpeechTokenizerDecoderConfig& config, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::uniform_real_distribution<float> usage(0.5f, 2.0f);
    const auto values = [&](std::int64_t count, float mean, float spread) {
        std::vector<float> v(static_cast<std::size_t>(count));
        for (float& x : v) x = mean + spread * normal(rng);
        return v;
    };
    const auto endsWith = [](const std::string& s, const std::string& tail) { return s.size() >= tail.size() && s.ends_with(tail); };

    // The decoder's own parameter tree gives every name and shape.
    SpeechTokenizerDecoder decoder(config, 1);
    SafetensorsWriter writer;
    decoder.visitParameters([&](const std::string& path, Parameter& parameter) {
        if (!parameter.isRequired()) return;  // layers built without bias
        const auto& shape = parameter.shape();
        std::int64_t count = 1;
        for (std::int64_t d : shape) count *= d;
        const std::string key = "decoder." + path;
        if (endsWith(path, "._codebook")) {
            if (path.find("rvq_first") != std::string::npos) {
                std::vector<float> counts(static_cast<std::size_t>(shape[0]));
                for (float& c : counts) c = usage(rng);
                std::vector<float> sums = values(count, 0.0f, 1.0f);
                // Each row is scaled by its own count, so dividing by that count gives back the
                // plain normal draw. With rows of 8 values, element 17 belongs to row 2. Counts
                // start at 0.5, which keeps that division away from zero.
                for (std::size_t i = 0; i < sums.size(); ++i) sums[i] *= counts[i / static_cast<std::size_t>(shape[1])];
                writer.addF32(key + ".embedding_sum", shape, sums);
                writer.addF32(key + ".cluster_usage", {shape[0]}, counts);
            } else {
                writer.addF32(key + ".embed", shape, values(count, 0.0f, 1.0f));
            }
            return;
        }
        if (endsWith(path, ".alpha") || endsWith(path, ".beta")) {
            // Stored as a flat list of count values, whatever shape the parameter has in memory.
            writer.addF32(key, {count}, values(count, 0.0f, 0.1f));
        } else if (endsWith(path, ".gamma") || endsWith(path, "layer_scale.scale")) {
            writer.addF32(key, {count}, values(count, 0.3f, 0.05f));
        } else if (endsWith(path, "norm.weight")) {
            writer.addF32(key, shape, values(count, 1.0f, 0.1f));
        } else if (endsWith(path, ".bias")) {
            writer.addF32(key, shape, values(count, 0.0f, 0.05f));
        } else if (shape.size() == 3) {
            // The spread is one over the root of the fan-in. A plain weight of shape {32, 3, 16}
            // has fan-in 48 and spread 0.144, or 0.043 on a residual branch; a transposed one with
            // 32 in front counts 64 and gets 0.125.
            const bool transposed = path.find("upsample.") == 0 || path.find(".block.1.") != std::string::npos;
            const float fanIn = transposed ? static_cast<float>(shape[0] * 2) : static_cast<float>(shape[1] * shape[2]);
            // residual branches get a small gain, so twelve of them in a row do not blow the signal up
            const bool residual = path.find(".conv1.") != std::string::npos || path.find(".conv2.") != std::string::npos;
            writer.addF32(key, shape, values(count, 0.0f, (residual ? 0.3f : 1.0f) / std::sqrt(fanIn)));
        } else {
            writer.addF32(key, shape, values(count, 0.0f, 1.0f / std::sqrt(static_cast<float>(shape.back()))));
        }
    });
    writer.write(file);
}

}  // namespace DecoderCheckpoint
