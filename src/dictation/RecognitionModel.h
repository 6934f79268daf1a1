#pragma once

#include "base/Result.h"
#include "dictation/WhisperEngine.h"
#include "dictation/WhisperError.h"

#include <QString>

#include <memory>
#include <optional>

// The loaded recognition model, shared by everything that recognises speech: it holds the engine
// of the model the dictation coordinator loaded and, when asked to keep one, a sibling engine on
// the same weights, so file transcription recognises on its own state without loading the model
// twice and without reaching through the dictation coordinator. Main thread only, but for load();
// lives as long as the process.
class RecognitionModel final {
public:
    enum class Sibling {
        None,  // only the engine
        Kept,  // the first load that succeeds also makes a sibling, kept for the process's life
    };
    explicit RecognitionModel(Sibling sibling = Sibling::None);
    ~RecognitionModel();  // ends the recognitions still running on the engine
    RecognitionModel(const RecognitionModel&) = delete;
    RecognitionModel& operator=(const RecognitionModel&) = delete;

    bool isLoaded() const { return bool(m_engine); }
    // The engine of the loaded model; null until a model is loaded.
    const std::shared_ptr<WhisperEngine>& engine() const { return m_engine; }
    // The file the engine was loaded from.
    const std::optional<QString>& path() const { return m_path; }
    // The sibling engine, with a state and executor of its own; null until a load made one.
    const std::shared_ptr<WhisperEngine>& sibling() const { return m_sibling; }

    // What one load makes.
    struct Loaded {
        std::shared_ptr<WhisperEngine> engine;
        std::shared_ptr<WhisperEngine> sibling;  // when asked for, and whisper.cpp could make its state
    };
    // Whether the next load is to make a sibling too.
    bool wantsSibling() const { return m_keepsSibling && !m_sibling; }
    // Loads the model at `path` (WhisperEngine::load, its full-run costs in `costMemory`) and,
    // `withSibling`, makes the sibling: each allocates its state's caches and buffers, which takes
    // a while for a large model, so this runs on a worker. Any thread.
    static Result<Loaded, WhisperError> load(const QString& path, const QString& costMemory, bool withSibling);

    // Puts a freshly loaded engine in place, and its sibling when it brings one. Siblings made from
    // an earlier engine keep its weights for as long as they live.
    void setEngine(Loaded loaded, QString path);

    // At the process's end: the loaded weights go with the process, not by hand
    // (WhisperEngine::leaveWeightsToTheProcessEnd).
    void leaveWeightsToTheProcessEnd() const
    {
        if (m_engine) m_engine->leaveWeightsToTheProcessEnd();
    }

private:
    const bool m_keepsSibling;
    std::shared_ptr<WhisperEngine> m_engine;
    std::shared_ptr<WhisperEngine> m_sibling;
    std::optional<QString> m_path;
};
