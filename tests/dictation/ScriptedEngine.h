#pragma once

#include "dictation/WhisperEngine.h"

#include "TestAudio.h"
#include "WhisperModelWriter.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Writes a scripted tiny whisper model saying `words` into `dir` and loads an engine on it;
// null when either fails (the error is printed).
inline std::shared_ptr<WhisperEngine> scriptedEngine(const QTemporaryDir& dir, std::vector<std::string> words,
                                                     const std::function<void(WhisperModelSpec&)>& adjust = {},
                                                     WhisperEngine::Device device = WhisperEngine::Device::Hardware,
                                                     int threads = 2)
{
    WhisperModelSpec spec = WhisperModelSpec::tinyTest();
    spec.words = std::move(words);
    if (adjust) adjust(spec);
    static int counter = 0;
    const QString path = dir.filePath(QStringLiteral("model-%1.bin").arg(++counter));
    std::string error;
    if (!writeWhisperModel(path.toStdString(), spec, error)) {
        qWarning("cannot write the model: %s", error.c_str());
        return nullptr;
    }
    // Few threads: tests run side by side on shared machines.
    auto engine = WhisperEngine::load(path, threads, device);
    if (!engine) {
        qWarning("cannot load the model: %s", qPrintable(engine.error().errorDescription()));
        return nullptr;
    }
    return *engine;
}

// The samples of `seconds` of a steady tone, as the microphone would deliver speech.
inline std::vector<float> speech(double seconds, float amplitude = 0.3f)
{
    return TestAudio::tone(seconds, 440.0, amplitude);
}
