#pragma once

#include "dictation/WhisperError.h"
#include "dictation/WhisperTranscript.h"
#include "platform/core/Result.h"
#include "platform/core/SerialExecutor.h"

#include <QCoroTask>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct whisper_context;
struct whisper_full_params;
struct whisper_state;

// The speech recogniser over one loaded Whisper model. Turns 16 kHz mono float samples into
// text, optionally with timed segments, running each whisper.cpp call on the engine's own serial
// executor: one recognition at a time per engine, a second call waits for the first.
//
// Engines made with sibling() share the loaded weights (one whisper_context) but each has its
// own whisper_state and executor, so dictation and file transcription recognise at the same
// time without holding the model twice.
//
// Thread-safety: transcribe calls come from one thread (the caller's coroutines resume there);
// abort() may be called from any thread.
class WhisperEngine final {
public:
    // `threads` for the CPU part of recognition; 0 means all processor cores but two.
    static Result<std::shared_ptr<WhisperEngine>, WhisperError> load(const QString& path, int threads = 0);
    // A second engine on this engine's model (and thread count); fails only when whisper.cpp
    // can't make a state.
    Result<std::shared_ptr<WhisperEngine>, WhisperError> sibling() const;

    ~WhisperEngine();
    WhisperEngine(const WhisperEngine&) = delete;
    WhisperEngine& operator=(const WhisperEngine&) = delete;

    // `language` is "ru", "en", "es"; none lets whisper.cpp detect it. The text is trimmed and
    // cleared of hallucinated phrases and runs of repeated words.
    QCoro::Task<Result<QString, WhisperError>> transcribe(std::vector<float> samples, std::optional<QString> language,
                                                         std::optional<QString> prompt);
    // The same text, plus the kept segments (their texts trimmed, not filtered).
    QCoro::Task<Result<WhisperTranscript, WhisperError>> transcribeWithSegments(std::vector<float> samples,
                                                                                std::optional<QString> language,
                                                                                std::optional<QString> prompt);

    // Ends every recognition asked for before this call, at whisper.cpp's next check; later
    // calls are not affected.
    void abort();
    // Blocks until every recognition asked for so far has ended. With abort() first, this is how
    // an owner that is going away makes sure no recognition outlives it.
    void waitUntilIdle();

    QString modelPath() const;

    // Segments whose no-speech probability exceeds this are dropped.
    static constexpr float noSpeechLimit = 0.5f;
    // whisper.cpp recognises nothing in less than 100 ms (and fails to detect its language).
    static constexpr size_t minimumSamples = 1600;

    // The whisper.cpp parameters of every recognition, without the abort callback: greedy
    // decoding on `threads`, `language` ("ru", "en", …; null or empty detects it) and the
    // `initialPrompt` (null for none). The strings must outlive the whisper_full call.
    static whisper_full_params fullParams(int threads, const char* language, const char* initialPrompt);

    // What a failed whisper_full call (non-zero `status`) means: Aborted only when an abort was
    // asked for during the run, otherwise Failed with whisper.cpp's code. whisper.cpp reports an
    // abort as an encoder or decoder failure, so the code alone can't tell them apart.
    static WhisperError statusError(int status, bool abortRequested);

private:
    struct Model;
    struct StateDeleter {
        void operator()(whisper_state* state) const;
    };

    WhisperEngine(std::shared_ptr<Model> model, whisper_state* state, int threads);
    QCoro::Task<Result<WhisperTranscript, WhisperError>> run(std::vector<float> samples, std::optional<QString> language,
                                                             std::optional<QString> prompt, bool withSegments);
    Result<WhisperTranscript, WhisperError> recognise(const std::vector<float>& samples, const QByteArray& language,
                                                      const QByteArray& prompt, bool hasPrompt, bool withSegments,
                                                      uint64_t abortEpoch);

    // Member order matters: the executor goes first (waiting for a running job), then the state,
    // then the model the state belongs to.
    std::shared_ptr<Model> m_model;
    std::unique_ptr<whisper_state, StateDeleter> m_state;
    int m_threads;
    // Raised by abort(); a run is aborted once it differs from the value the run started with.
    std::atomic<uint64_t> m_abortEpoch{0};
    SerialExecutor m_executor;
};
