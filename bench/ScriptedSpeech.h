#pragma once

#include "TestAudio.h"
#include "WhisperModelSpec.h"
#include "WhisperModelWriter.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>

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

// The path of the scripted model of `shape` in `directory`, written there unless it already is;
// empty when it can't be written (the reason is printed).
inline QString scriptedBenchModel(const QString& directory, const QString& shape)
{
    QDir().mkpath(directory);
    const QString model = QDir(directory).filePath(QStringLiteral("bench-%1.bin").arg(shape));
    if (QFile::exists(model)) return model;
    std::string error;
    if (writeWhisperModel(model.toStdString(), scriptedBenchSpec(shape), error)) return model;
    std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(model), error.c_str());
    return QString();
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
