#pragma once

#include "TestAudio.h"
#include "WhisperModelSpec.h"

#include <QString>

#include <cmath>
#include <random>
#include <string>
#include <vector>

// The recognition benchmarks' model and audio. The model has a real shape with a random encoder
// and a decoder scripted to say about 2.7 words a second (ten 3 s segments of 8 words fill a
// 30 s window; whisper stops at the end of shorter audio), so no temperature fallback distorts
// the figures.
inline WhisperModelSpec scriptedBenchSpec(const QString& shape)
{
    WhisperModelSpec spec = shape == QLatin1String("base") ? WhisperModelSpec::base() : WhisperModelSpec::largeV3Turbo();
    for (int i = 0; i < 80; ++i) spec.words.push_back(" word" + std::to_string(i));
    spec.wordsPerSegment = 8;
    spec.segmentSeconds = 3.0;
    return spec;
}

// Speech-like audio: a few drifting tones with noise, well above the silence threshold. Its
// values don't change the cost.
inline std::vector<float> benchAudio(double seconds)
{
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    std::vector<float> samples(size_t(seconds * TestAudio::kSampleRate));
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / TestAudio::kSampleRate;
        samples[i] = float(0.1 * std::sin(2 * M_PI * (180 + 40 * std::sin(t)) * t) + 0.05 * std::sin(2 * M_PI * 720 * t))
                     + noise(random);
    }
    return samples;
}
