#pragma once

#include "dictation/ProgressEstimate.h"
#include "dictation/PromptBudget.h"
#include "dictation/WhisperError.h"
#include "dictation/WhisperTranscript.h"
#include "base/CancelFlag.h"
#include "base/Result.h"
#include "base/SerialExecutor.h"
#include "base/UniqueCPtr.h"

#include <QCoroTask>
#include <QString>

#include <whisper.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The speech recogniser over one loaded Whisper model. Turns 16 kHz mono float samples into
// text, optionally with timed segments, running each whisper.cpp call on the engine's own serial
// executor: one recognition at a time per engine, a second call waits for the first.
//
// Engines made with sibling() share the loaded weights (one whisper_context) but each has its
// own whisper_state and executor, so dictation and file transcription recognise at the same
// time without holding the model twice.
//
// Each recognition is stopped through the CancelFlag its caller hands in, raised from any thread:
// one owner's stop (a dictation's Skip, a cleared file) never ends another owner's run on the
// same engine.
//
// Thread-safety: transcribe calls come from one thread (the caller's coroutines resume there);
// their flags may be raised from any thread.
class WhisperEngine final {
public:
    // Where recognition runs. A GPU when the machine has one; a software GPU (Mesa's lavapipe and
    // the like, slower than ggml's own CPU code) only when asked for explicitly.
    enum class Device { Hardware, AnyIncludingSoftware, Cpu };

    // `threads` for the CPU part of recognition; 0 means all processor cores but two.
    // `costMemory` names the file that keeps what a full-window run of this model cost on this
    // machine from one start to the next (FullRunCostMemory); empty keeps nothing.
    static Result<std::shared_ptr<WhisperEngine>, WhisperError> load(const QString& path, int threads = 0,
                                                                     Device device = Device::Hardware,
                                                                     const QString& costMemory = {});
    // A second engine on this engine's model (and thread count); fails only when whisper.cpp
    // can't make a state.
    Result<std::shared_ptr<WhisperEngine>, WhisperError> sibling() const;

    ~WhisperEngine();
    WhisperEngine(const WhisperEngine&) = delete;
    WhisperEngine& operator=(const WhisperEngine&) = delete;

    // How much of the encoder's 30 s audio context a recognition uses. `Full` is whisper's own
    // window, the most accurate; `Fitted` sizes it to the input (whisper.cpp's audio_ctx), which
    // makes short inputs several times cheaper at some cost in accuracy: for live previews.
    enum class AudioContext { Full, Fitted };

    // `language` is "ru", "en", "es"; none lets whisper.cpp detect it. The text is trimmed and
    // cleared of hallucinated phrases and runs of repeated words. Raising `cancel` ends the run
    // with Aborted at whisper.cpp's next check, also while it waits for its turn.
    QCoro::Task<Result<QString, WhisperError>> transcribe(std::vector<float> samples, std::optional<QString> language,
                                                         std::optional<QString> prompt,
                                                         AudioContext context = AudioContext::Full, CancelFlag cancel = {});
    // The same, with the language recognised in: how a caller that lets whisper.cpp detect the
    // language learns which it found. With `withSegments`, also the segments transcribeWithSegments
    // gives.
    QCoro::Task<Result<WhisperTranscript, WhisperError>> transcribeWithLanguage(std::vector<float> samples,
                                                                                std::optional<QString> language,
                                                                                std::optional<QString> prompt,
                                                                                AudioContext context = AudioContext::Full,
                                                                                bool withSegments = false,
                                                                                CancelFlag cancel = {});
    // The fraction of one recognition done: rising, below 1 while it runs, 1 once it has given
    // its text (not after a failure). Called on the caller's thread, which needs an event loop.
    using ProgressHandler = std::function<void(double fraction)>;

    // The same text, plus the kept segments (their texts trimmed, not filtered) with the times of
    // their words. `onProgress` is called every kProgressTick while the run goes on: whisper.cpp
    // says nothing while its encoder runs and moves its own fraction only from one 30 s window to
    // the next, so the fraction is estimated from what the last run of that kind on this model
    // cost, in the CPU time of the process when recognition runs on the CPU (estimateRun). With
    // no such measure only whisper.cpp's own fraction is reported: nothing before its first
    // window ends, so a caller's bar shows no promise of an end it cannot know.
    QCoro::Task<Result<WhisperTranscript, WhisperError>> transcribeWithSegments(std::vector<float> samples,
                                                                                std::optional<QString> language,
                                                                                std::optional<QString> prompt,
                                                                                AudioContext context = AudioContext::Full,
                                                                                ProgressHandler onProgress = {},
                                                                                CancelFlag cancel = {});

    // The language spoken in `samples` ("en", "ru", …), found at the encoder context fitted to
    // them. Runs to its end even when its caller stops: it is short, and its answer spares the
    // recognitions after it the same work.
    QCoro::Task<Result<QString, WhisperError>> detectLanguage(std::vector<float> samples);

    // Blocks until every recognition asked for so far has ended.
    void waitUntilIdle();
    // For an owner that is going away (a quit, a model replaced): ends every recognition asked for
    // before this call, whoever asked, then waits at most kLeavingWait. whisper.cpp
    // (as our build patches it) looks at the abort between the compute nodes of its graphs on the
    // CPU, so a run ends within tens of milliseconds; a GPU's back end takes no abort, and a run
    // there ends after its graph in flight. A recognition still running then ends on its thread,
    // the engine held by the task awaiting it (or waited for by the engine's destructor), and the
    // process may end under it. True once idle. Owners going away in one quit share the wait:
    // after one that ran out, the next only looks.
    bool abortAndWait();
    static constexpr std::chrono::milliseconds kLeavingWait{200};
    // For the process's end: the model's weights are never freed by hand, whoever drops the
    // engine; the system frees them with the process, at a fraction of the cost. Main thread.
    void leaveWeightsToTheProcessEnd() const;

    // What a recognition keeps of its prompt, counted by this model's tokeniser. The counting may
    // run on any thread, also while the engine recognises, and outlive the engine.
    PromptBudget promptBudget() const;

    QString modelPath() const;
    // The device that recognises: a GPU's description, or "CPU".
    QString deviceName() const;

    // How often a followed recognition reports: a bar fed by it moves several times a second.
    static constexpr std::chrono::milliseconds kProgressTick{250};

    // Segments whose no-speech probability exceeds this are dropped, in a run whose language
    // whisper.cpp detected: it measures the probability only then.
    static constexpr float kNoSpeechLimit = 0.5f;
    // whisper.cpp recognises nothing in less than 100 ms (and fails to detect its language).
    static constexpr size_t kMinimumSamples = 1600;

    // Encoder positions (whisper.cpp's audio_ctx) a fitted recognition of `samples` uses: the
    // input's own (50 a second), at least 64, at most the full 1500.
    static int fittedAudioContext(size_t samples);

    // The whisper.cpp parameters of every recognition, without the abort callback: greedy
    // decoding on `threads`, `language` ("ru", "en", …; null or empty detects it), the
    // `initialPrompt` (null for none) and `audioContext` positions (0: the full window). The
    // strings must outlive the whisper_full call.
    static whisper_full_params fullParams(int threads, const char* language, const char* initialPrompt,
                                          int audioContext = 0);
    int threads() const { return m_threads; }

    // What a run over `samples` is expected to cost, counted from now, when the language must be
    // detected first or not; none until a run of its kind was measured: for a full-window run, one
    // of any engine on this model, or one remembered from an earlier start (the `costMemory` of
    // load()), for a fitted one any run. The cost of the encoder's full window is no sum of its
    // parts: from the fitted runs of live dictation it came out half the real one on one machine
    // and 1.6 times it on another. Any thread.
    std::optional<ProgressEstimate> estimateRun(size_t samples, AudioContext context, bool detectsLanguage) const;

    // What a failed whisper_full call (non-zero `status`) means: Aborted only when an abort was
    // asked for during the run, otherwise Failed with whisper.cpp's code. whisper.cpp reports an
    // abort as an encoder or decoder failure, so the code alone can't tell them apart.
    static WhisperError statusError(int status, bool abortRequested);

private:
    struct Model;

    WhisperEngine(std::shared_ptr<Model> model, whisper_state* state, int threads);
    // Takes the full-run cost an earlier start of `model` on `threads` left in `costMemory`, when
    // it is plausible for the model's shape.
    static void recallFullRunCost(Model& model, const QString& costMemory, int threads);
    struct Request {
        QByteArray language;
        QByteArray prompt;
        bool hasPrompt = false;
        bool withSegments = false;
        AudioContext context = AudioContext::Full;
        CancelFlag cancel;
        // Where the run puts whisper.cpp's own fraction; null when nobody follows it.
        std::shared_ptr<std::atomic<double>> libraryProgress;
    };
    QCoro::Task<Result<WhisperTranscript, WhisperError>> run(std::vector<float> samples, Request request);
    static Request request(const std::optional<QString>& language, const std::optional<QString>& prompt, bool withSegments,
                           AudioContext context, CancelFlag cancel);
    Result<WhisperTranscript, WhisperError> recognise(const std::vector<float>& samples, const Request& request,
                                                      uint64_t endAllEpoch);
    void applyAudioContext(int audioContext);
    // What the last runs cost, for the estimate of the next; in the model's measure.
    void recordCost(int positions, bool fullWindow, double cost);
    // The detected language's code, or whisper.cpp's failure status. With `endAllEpoch`, what stops
    // the recognition it is for (`cancel`, or an owner going away since that epoch) ends it too.
    Result<QByteArray, int> languageOf(const std::vector<float>& samples, std::optional<uint64_t> endAllEpoch = std::nullopt,
                                       const CancelFlag& cancel = {});

    // Member order matters: the executor goes first (waiting for a running job), then the state,
    // then the model the state belongs to.
    std::shared_ptr<Model> m_model;
    UniqueCPtr<whisper_state, whisper_free_state> m_state;
    int m_threads;
    // The encoder context the state's last run used (0: full); -1 before the first run.
    int m_stateAudioContext = -1;
    // Raised by abortAndWait() and the destructor; a run is aborted once it differs from the value
    // it was asked for with.
    std::atomic<uint64_t> m_endAllEpoch{0};
    SerialExecutor m_executor;
    bool m_leavingWaitRanOut = false;  // abortAndWait() gave up on the recognition running
};
