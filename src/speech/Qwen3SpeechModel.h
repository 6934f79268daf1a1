#pragma once

#include "base/Result.h"
#include "speech/Qwen3LoadError.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the neural speech engine needs of the loaded Qwen3 speech model. The model itself lives in
// src/Qwen3TTS; an adapter over it implements this face, so the engine, the service and their
// tests do not depend on how the model is built.
class Qwen3SpeechModel {
public:
    struct Sampling {
        float temperature = 0.3f;
        int topK = 50;
        float topP = 0.8f;
        float minP = 0.0f;
        float repetitionPenalty = 1.1f;
        int maxTokens = 500;
        float eosLogitBias = 3.0f;
    };

    virtual ~Qwen3SpeechModel() = default;

    // The speaker names, sorted; empty when the model has no speaker tables.
    virtual std::vector<std::string> speakerNames() const = 0;
    // Prepares the model so the first real synthesis runs at full speed; harmless when warm.
    virtual void warmUp() = 0;
    // 24 kHz mono samples of `text`, on the calling thread, one synthesis at a time. Empty when
    // `shouldCancel` answered true.
    virtual std::vector<float> synthesize(const std::string& text, const std::string& language,
                                          const std::optional<std::string>& speaker, const Sampling& sampling,
                                          const std::function<bool()>& shouldCancel) = 0;
};

// Fetches whatever is missing and loads the model, on the calling thread (a worker), reporting
// fractions 0 … 1. Once `cancel` is raised it should end soon (a download within about a second).
using Qwen3ModelLoader = std::function<Result<std::shared_ptr<Qwen3SpeechModel>, Qwen3LoadError>(
    const std::function<void(double)>& progress, const std::atomic<bool>& cancel)>;
