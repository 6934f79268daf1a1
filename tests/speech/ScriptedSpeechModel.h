#pragma once

#include "speech/Qwen3SpeechModel.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

// A stand-in for the neural speech model: each synthesis takes `stepMs` per step for `steps`
// steps, polling the cancel query like the real one, and returns a quiet tone of `seconds`.
// Records what it was asked. Thread-safe.
class ScriptedSpeechModel final : public Qwen3SpeechModel {
public:
    struct Call {
        std::string text, language;
        std::optional<std::string> speaker;
        Sampling sampling;
        bool cancelled = false;
    };

    std::vector<std::string> speakers;
    int steps = 5;
    int stepMs = 10;
    double seconds = 0.3;

    std::vector<std::string> speakerNames() const override { return speakers; }
    void warmUp() override { ++warmUps; }
    std::vector<float> synthesize(const std::string& text, const std::string& language, const std::optional<std::string>& speaker,
                                  const Sampling& sampling, const std::function<bool()>& shouldCancel) override
    {
        Call call{text, language, speaker, sampling, false};
        for (int i = 0; i < steps; ++i) {
            if (shouldCancel && shouldCancel()) {
                call.cancelled = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
        }
        if (!call.cancelled && shouldCancel && shouldCancel()) call.cancelled = true;
        {
            std::lock_guard lock(mutex);
            calls.push_back(call);
        }
        if (call.cancelled) return {};
        std::vector<float> samples(static_cast<std::size_t>(seconds * 24000));
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.2f * static_cast<float>(std::sin(i * 0.05));
        return samples;
    }

    std::vector<Call> callsSoFar()
    {
        std::lock_guard lock(mutex);
        return calls;
    }

    std::atomic<int> warmUps{0};

private:
    std::mutex mutex;
    std::vector<Call> calls;
};
