#pragma once

#include "base/CancelFlag.h"
#include "dictation/AudioEngine.h"
#include "dictation/DictationControl.h"
#include "dictation/FinalRetranscriber.h"
#include "dictation/HotkeyManager.h"
#include "dictation/ModelManager.h"
#include "dictation/PermissionManager.h"
#include "dictation/RecognitionModel.h"
#include "dictation/TextInserter.h"
#include "dictation/TranscriptionPipeline.h"
#include "dictation/WhisperEngine.h"
#include "model/AppError.h"
#include "model/ModelInfo.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppState;
class DesktopSession;
class TextToSpeechService;
class TranscriptionHistoryManager;

// The controller of live dictation: set-up (permissions, model, hotkey), one recording from
// start to the handling of the finished text, and cancellation. It is the only writer of the
// dictation fields of AppState and runs at most one dictation at a time.
//
// Main thread only. Its tasks hold it through QPointer and end quietly when it is gone.
class AppCoordinator final : public QObject, public DictationControl {
    Q_OBJECT
public:
    // The dictation's pieces; those left null are made for the desktop session (the hotkey from
    // the settings' one), tests may pass their own.
    struct Managers {
        std::unique_ptr<PermissionManager> permissionManager;
        std::unique_ptr<TextInserter> textInserter;
        std::unique_ptr<ModelManager> modelManager;
        std::unique_ptr<HotkeyManager> hotkeyManager;
    };

    // Loads the model into `recognitionModel`. Every reference must outlive the coordinator.
    AppCoordinator(AppState& appState, TranscriptionHistoryManager& historyManager, TextToSpeechService& speech,
                   RecognitionModel& recognitionModel, const DesktopSession& session, Managers managers = {},
                   QObject* parent = nullptr);
    ~AppCoordinator() override;

    AppState& appState() const { return m_appState; }
    PermissionManager& permissionManager() const override { return *m_permissionManager; }
    HotkeyManager& hotkeyManager() const { return *m_hotkeyManager; }
    TextInserter& textInserter() const { return *m_textInserter; }
    ModelManager& modelManager() const override { return *m_modelManager; }
    // The engine of the loaded model; null until one is loaded.
    const std::shared_ptr<WhisperEngine>& whisperEngine() const { return m_recognitionModel.engine(); }

    // The recognition model to load; the settings' model at construction unless a test says otherwise.
    void setModelInfo(ModelInfo info) { m_modelInfo = std::move(info); }
    const ModelInfo& modelInfo() const override { return m_modelInfo; }
    // The microphone to record from (QAudioDevice::id()); empty is the default input.
    void setAudioDeviceId(QByteArray id) { m_audioDeviceId = std::move(id); }

    // The start/stop toggle of the hotkey, the menu, the panel and onboarding's test step.
    void handleHotkey() override;
    void setGuideView(GuideView view) override { m_guideView = view; }
    GuideView guideView() const { return m_guideView; }
    // Microphone, accessibility and automation checks, model loading, hotkey start. Never fails.
    QCoro::Task<> setup();
    // Loads the recognition model, checking its file first and downloading a verified copy when
    // it is missing or fails the check; the menu's and the guide's retry. The outcome shows in
    // AppState only; download progress goes to AppState and to `onProgress`. Loads run one after
    // another, never two at once.
    QCoro::Task<> loadModel(ModelManager::ProgressHandler onProgress = {}) override;

    // Starts the global hotkey, or tries again after a failure. A failure shows in the status line
    // while nothing else is shown there, and is reported through hotkeyUnavailable().
    void startHotkey();

    void startRecording();
    void stopRecording() override;
    void skipRetranscription();
    void promotePendingText();
    QCoro::Task<> insertText();
    void cancelRecording();

    // Ends the dictation under way so that nothing said is lost when the process ends: a recording
    // keeps its live text (confirmed and pending); a final pass gives its text if it ends within
    // kQuitFinalPassWait, else the live text is kept, as Skip keeps it. The text goes to the
    // history and, as copy-only mode leaves it, to the clipboard, where a paste under way leaves
    // its text too. Returns once the history is on disk, or after kQuitSaveWait at most. Presses
    // meanwhile are refused; with AfterKeeping::Quit, every later one too.
    enum class AfterKeeping { Quit, GoOn };
    QCoro::Task<> keepDictation(AfterKeeping after);
    static constexpr std::chrono::milliseconds kQuitFinalPassWait{1500};
    static constexpr std::chrono::milliseconds kQuitSaveWait{1500};

signals:
    void modelLoadFinished();
    // The floating panel has nothing more to show for this dictation: its text is final and is
    // handled without waiting for the panel's Insert.
    void panelDismissRequested();
    // The global hotkey could not be registered (first failure and each different one after);
    // the user must learn it, and what to do instead.
    void hotkeyUnavailable(HotkeyError error);
    // An automatic paste failed; the text is on the clipboard and in the history.
    void pasteFailed(PasteError error);
    // The recognition model could not be downloaded or loaded; the status line carries `error`.
    void modelLoadFailed(const AppError& error);
    // A start of dictation was refused (no model loaded yet, no microphone): the user pressed
    // something and must see why nothing records.
    void startRefused(const AppError& error);
    // The hotkey was pressed before the first-run guide was finished, away from its test step:
    // nothing starts, and the user must learn what is missing (the guide, perhaps the model).
    void hotkeyAwaitsGuide();
    // A dictionary entry would have made the dictation's text longer than the bound on its growth:
    // the replacements stopped at `entry` and the text as they left it was kept. Once per dictation.
    void replacementsCut(const DictionaryEntry& entry);
    // A dictation ended and its text was handled (or there was none); for tests and the harness.
    void dictationFinished();
    // Timing marks along one dictation, for benchmarks and diagnostics; the application doesn't
    // listen. The first captured buffer has reached the coordinator; at the stop, the live
    // recognition has ended, then the capture is shut down, then the final text is settled and
    // its saving and insertion begin.
    void captureStarted();
    void liveRecognitionEnded();
    void captureStopped();
    void finishStarted();

private:
    struct ModelLoad;
    QCoro::Task<> runLevelMonitor(std::shared_ptr<AudioStream<float>> levels, CancelFlag cancelled);
    void handlePipelineResult(const QString& confirmed, const QString& pending);
    QCoro::Task<> runStopSequence();
    // `detectedLanguage`: the live chunks', used when no `language` was asked for.
    QCoro::Task<> runRetranscription(std::vector<float> samples, std::optional<QString> language,
                                     std::optional<QString> detectedLanguage, DictionaryConfig dictionary,
                                     std::shared_ptr<WhisperEngine> engine);
    QCoro::Task<> completeLiveText();
    QCoro::Task<> finishWithLiveText();
    QCoro::Task<> finishTranscription();
    // True when the text was pasted; a failure is in the status and told through pasteFailed.
    QCoro::Task<bool> pasteText(QString text);
    void teardownCapture();
    void cancelLevelMonitor();
    void fail(const AppError& error);
    // The hotkey's own press: the toggle once the first-run guide is finished.
    void handleHotkeyPress();
    // Tries the hotkey once more; reports a failure that differs from the last one.
    bool registerHotkey();
    // Back to idle; while the hotkey is unavailable, its error stays in view instead.
    void settle();
    std::optional<QString> languageCode() const;

    AppState& m_appState;
    TranscriptionHistoryManager& m_historyManager;
    TextToSpeechService& m_speech;
    RecognitionModel& m_recognitionModel;
    std::unique_ptr<PermissionManager> m_permissionManager;
    std::unique_ptr<TextInserter> m_textInserter;
    std::unique_ptr<ModelManager> m_modelManager;
    std::unique_ptr<HotkeyManager> m_hotkeyManager;

    ModelInfo m_modelInfo;
    QByteArray m_audioDeviceId;
    std::unique_ptr<AudioEngine> m_audioEngine;
    std::unique_ptr<TranscriptionPipeline> m_pipeline;

    CancelFlag m_levelMonitorCancelled;                // raised to stop the running level copier
    std::shared_ptr<FinalRetranscriber> m_retranscriber; // the running re-transcription, if any
    std::shared_ptr<FinalRetranscriber> m_completion;    // recognising the stretches the live text lacks
    // What live recognition gave at the stop, until the final text is settled, with the language
    // and dictionary of the recording.
    struct LiveResult {
        TranscriptionPipeline::Finished finished;
        std::optional<QString> language;
        DictionaryConfig dictionary;
    };
    std::optional<LiveResult> m_live;
    std::optional<DictionaryEntry> m_replacementCut;  // the dictation's first, told at its finish
    bool m_loadInProgress = false;
    // Why the last model load failed, until a load succeeds: a start in the meantime shows this
    // cause rather than "model not loaded".
    std::optional<AppError> m_loadError;
    GuideView m_guideView = GuideView::Closed;
    std::optional<HotkeyError> m_hotkeyError;  // the hotkey is not registered, and why
    quint64 m_dictation = 0;  // bumped by each start and cancel: late steps of an older one stop
    // One stop sequence and one finish per dictation, however often the toggle is pressed.
    bool m_stopInProgress = false;
    bool m_finishStarted = false;
    bool m_skipRequested = false;  // this dictation's final pass is skipped, begun or not
    std::optional<QString> m_pasting;  // the text of the paste under way
    bool m_keeping = false;   // keepDictation() runs: presses are refused
    bool m_quitting = false;  // the application ends: no dictation starts any more
};
