#pragma once

#include "base/Result.h"
#include "dictation/WhisperEngine.h"
#include "dictation/WhisperError.h"

#include <QString>

#include <memory>
#include <optional>

// The loaded recognition model, shared by everything that recognises speech: it holds the engine
// of the model the dictation coordinator loaded and hands out sibling engines on the same weights,
// so file transcription recognises on its own state without loading the model twice and without
// reaching through the dictation coordinator. Main thread only; lives as long as the process.
class RecognitionModel final {
public:
    RecognitionModel();
    ~RecognitionModel();  // ends the recognitions still running on the engine
    RecognitionModel(const RecognitionModel&) = delete;
    RecognitionModel& operator=(const RecognitionModel&) = delete;

    bool isLoaded() const { return bool(m_engine); }
    // The engine of the loaded model; null until a model is loaded.
    const std::shared_ptr<WhisperEngine>& engine() const { return m_engine; }
    // The file the engine was loaded from.
    const std::optional<QString>& path() const { return m_path; }

    // Puts a freshly loaded engine in place. Siblings made from the previous one keep its weights
    // for as long as they live.
    void setEngine(std::shared_ptr<WhisperEngine> engine, QString path);

    // At the process's end: the loaded weights go with the process, not by hand
    // (WhisperEngine::leaveWeightsToTheProcessEnd).
    void leaveWeightsToTheProcessEnd() const
    {
        if (m_engine) m_engine->leaveWeightsToTheProcessEnd();
    }

    // A new engine on the loaded weights, with a state and executor of its own. Call only while
    // isLoaded(); fails only when whisper.cpp can't make a state.
    Result<std::shared_ptr<WhisperEngine>, WhisperError> sibling() const;

private:
    std::shared_ptr<WhisperEngine> m_engine;
    std::optional<QString> m_path;
};
