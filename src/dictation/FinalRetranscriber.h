#pragma once

#include "dictation/WhisperEngine.h"
#include "model/DictionaryConfig.h"

#include <QCoroTask>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Recognises a finished dictation once more, whole: up to 30 s in one call, longer recordings in
// 30 s windows that share 1 s, whose texts are joined where their words overlap. The result is
// cleaned like the live text and replaces it.
//
// One instance per re-transcription. Runs on the caller's thread (the main thread), waiting for
// the engine; progress is reported there.
class FinalRetranscriber final {
public:
    using ProgressHandler = std::function<void(double fraction)>;

    static constexpr qsizetype windowSamples = 480000;  // 30 s
    static constexpr qsizetype stepSamples = 464000;    // 29 s: windows share one second

    FinalRetranscriber();

    // Fails with the engine's error; ends with Aborted when cancel() was called.
    QCoro::Task<Result<QString, WhisperError>> retranscribe(std::vector<float> samples, std::optional<QString> language,
                                                           DictionaryConfig dictionary, std::shared_ptr<WhisperEngine> engine,
                                                           ProgressHandler onProgress);

    // Stops a running re-transcription: the window being recognised is aborted and no further
    // window starts.
    void cancel();

private:
    QCoro::Task<Result<QString, WhisperError>> run(std::vector<float> samples, std::optional<QString> language,
                                                  DictionaryConfig dictionary, std::shared_ptr<WhisperEngine> engine,
                                                  ProgressHandler onProgress);

    std::shared_ptr<std::atomic<bool>> m_cancelled;
    std::weak_ptr<WhisperEngine> m_engine;
};
