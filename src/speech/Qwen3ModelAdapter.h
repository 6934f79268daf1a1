#pragma once

#include "Qwen3TTS/Qwen3TTSConfig.h"
#include "speech/Qwen3SpeechModel.h"

#include <memory>
#include <mutex>

class Qwen3TTSModel;
struct SamplingConfig;

// The engine's face of the loaded neural speech model. Calls reach the model one at a time, also
// when a caller forgets to wait for an older one: the model keeps its caches and random state
// unguarded.
class Qwen3ModelAdapter final : public Qwen3SpeechModel {
public:
    explicit Qwen3ModelAdapter(std::unique_ptr<Qwen3TTSModel> model);
    ~Qwen3ModelAdapter() override;

    std::vector<std::string> speakerNames() const override { return m_speakers; }
    void warmUp() override;
    std::vector<float> synthesize(const std::string& text, const std::string& language, const std::optional<std::string>& speaker,
                                  const Sampling& sampling, const std::function<bool()>& shouldCancel) override;

    static SamplingConfig samplingConfig(const Sampling& sampling);

private:
    std::mutex m_lock;
    std::unique_ptr<Qwen3TTSModel> m_model;
    std::vector<std::string> m_speakers;  // fixed once loaded
};

// Fetches the model's and the speech tokenizer's repositories into the speech-model cache when
// incomplete there and loads them. `config` describes the networks: the built-in one fits the
// published checkpoint; others serve checkpoints of other sizes. `threads` 0: computeThreads().
Qwen3ModelLoader qwen3ModelLoader(Qwen3TTSConfig config = {}, int threads = 0);
