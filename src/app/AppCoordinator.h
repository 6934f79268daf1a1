#pragma once

#include "base/AbandonableExecutor.h"
#include "base/CancelFlag.h"
#include "dictation/AudioEngine.h"
#include "dictation/DictationControl.h"
#include "dictation/FinalRetranscriber.h"
#include "dictation/HotkeyManager.h"
#include "dictation/ModelManager.h"
#include "dictation/PermissionManager.h"
#include "dictation/RecognitionModel.h"
#include "dictation/RecordingWriter.h"
#include "dictation/TextInserter.h"
#include "dictation/TranscriptionPipeline.h"
#include "dictation/WhisperEngine.h"
#include "model/AppError.h"
#include "model/InsertionMode.h"
#include "model/ModelInfo.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class AppState;
class DesktopSession;
class TextToSpeechService;
class TranscriptionHistoryManager;

// The controller of live dictation: set-up (permissions, model, hotkey), one recording from
// start to the handling of the finished text, and cancellation. It is the only writer of the
// dictation fields of AppState. One dictation at a time records and owns the status and the
// panel; one whose final pass was skipped may still complete its text meanwhile, and each text
// is kept and pasted in the order the dictations were made.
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
    // The microphone to record from (the input's name on the sound server); empty is the server's
    // default input.
    void setAudioDeviceId(QByteArray id) { m_audioDeviceId = std::move(id); }

    // Why a dictation ended without a word.
    enum class NoWords {
        NothingRecognised,  // sound was recorded, and recognised as no word
        NothingHeard,       // nothing louder than the silence threshold was recorded
        ReplacedAway,       // words were recognised, and the dictionary's replacements took them all
    };
    Q_ENUM(NoWords)

    // The start/stop toggle of the hotkey, the menu, the panel and onboarding's test step: it
    // starts a dictation, stops the recording, or skips the final pass. Every press is answered.
    void handleHotkey() override;
    void setGuideView(GuideView view) override { m_guideView = view; }
    GuideView guideView() const { return m_guideView; }
    // Hotkey start, accessibility and automation checks, model loading beside the microphone's
    // check (whose failure shows once the load has settled). Never fails.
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

    // Ends the dictations under way so that nothing said is lost when the process ends: a
    // recording keeps its live text (confirmed and pending); a final pass or a completion gives
    // its text if it ends within kQuitFinalPassWait, else the live text is kept, as Skip keeps it.
    // The text goes to the history and, as copy-only mode leaves it, to the clipboard, where a
    // paste under way leaves its text too. A live text does not cover the whole recording (the
    // chunk in flight, the tail, stretches live recognition skipped to keep up): its dictation
    // keeps its recording as well, the file it was written to as it was recorded closed under the
    // name that carries its record's id (RecordingWriter::keep), and its record, dated when the
    // dictation began, is marked incomplete for the next start to complete from it. A dictation
    // left with no text keeps only its recording, closed as a kept recording. Returns once the
    // history and the recordings are on disk, or after kQuitSaveWait at most. Presses meanwhile are
    // refused; with AfterKeeping::Quit, every later one too.
    enum class AfterKeeping { Quit, GoOn };
    QCoro::Task<> keepDictation(AfterKeeping after);
    static constexpr std::chrono::milliseconds kQuitFinalPassWait{1500};
    static constexpr std::chrono::milliseconds kQuitSaveWait{1500};

    // Recognises the recordings an earlier quit kept (and those a crash or a kill left as they were
    // being written), oldest first, into the history with the time each was spoken, then removes
    // each file once the history holds its text on disk; told through keptDictationsRecognised. One
    // whose record (the one with the recording's KeptRecording::recordId) holds part of its text, as
    // a quit left it incomplete, gets the whole text in that record. One whose complete text the
    // history holds already (an earlier removal failed, or the process ended before it) is only
    // removed. A full pass that gives no text is followed by the recognition of the audible
    // stretches, as a live dictation's; one that still gives none, and one with nothing above the
    // silence threshold (not recognised at all), is set aside (KeptRecording::setAside) and told
    // through keptDictationUnrecognised, or keptDictationNotSetAside when that fails. The user's
    // dictations come first: one that starts stops the recognition under way at once, which goes on
    // once its live recognition and final text are done, from the first 30 s window not finished;
    // meanwhile AppState::keptRecognitionProgress says how far it is. Reads the files off the GUI
    // thread, giving up after kKeptReadWait (the data folder may be a share that stops answering).
    // Runs by itself once per coordinator, after the first successful model load.
    QCoro::Task<> recogniseKeptDictations();
    static constexpr std::chrono::milliseconds kKeptReadWait{10000};
    // How long a dictation's recording file waits for the history to hold its text on disk before
    // it is removed; past it, the file is left for the next start, which removes it then.
    static constexpr std::chrono::milliseconds kTextOnDiskWait{60000};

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
    // The sound server ended the recording's capture (`error`: the server gone, the microphone
    // removed): the recording stopped there, and what it holds is recognised and kept as after a
    // stop; the user must learn why it stopped.
    void captureLost(const AppError& error);
    // A start was pressed while the recognition model is being downloaded or loaded: nothing
    // records yet, and the user must learn that the model is on its way (AppState has its progress).
    void pressWhileModelLoads();
    // The hotkey was pressed before the first-run guide was finished, away from its test step:
    // nothing starts, and the user must learn what is missing (the guide, perhaps the model).
    void hotkeyAwaitsGuide();
    // A dictionary entry would have made the dictation's text longer than the bound on its growth:
    // the replacements stopped at `entry` and the text as they left it was kept. Once per dictation.
    void replacementsCut(const DictionaryEntry& entry);
    // A dictation ended and its text was handled (or there was none); for tests and the harness.
    void dictationFinished();
    // A dictation ended without a word, for `why`: nothing was pasted or kept, and the user must
    // learn why. Once per dictation; not during a quit.
    void nothingRecognised(AppCoordinator::NoWords why);
    // A press came while the dictations are being kept (`quitting`: the application ends, else
    // the session): nothing starts or stops, and the user must learn why.
    void pressRefusedWhileKeeping(bool quitting);
    // Recordings kept by an earlier quit were recognised and are in the history now (also when a
    // quit ended the recognition of the rest); `firstHourOnly` of them held only the first hour of
    // a longer dictation.
    void keptDictationsRecognised(int count, int firstHourOnly);
    // A recording kept by an earlier quit was recognised as no word: it is kept at `path`, set
    // aside, for the user to listen to.
    void keptDictationUnrecognised(const QString& path);
    // The same, but it could not be set aside, for `error` ("<file name>: <reason>"; empty: the
    // data folder did not answer): it stays at `path`, and a later start tries it again.
    void keptDictationNotSetAside(const QString& path, const QString& error);
    // Timing marks along one dictation, for benchmarks and diagnostics; the application doesn't
    // listen. The first captured buffer has reached the coordinator; at the stop, the capture is
    // shut down, then the live recognition has ended, then the final text is settled and its
    // saving and insertion begin.
    void captureStarted();
    void liveRecognitionEnded();
    void captureStopped();
    void finishStarted();
    // A dictation's text became final, or it was done: one waiting for its turn looks again.
    void dictationsAdvanced();

private:
    // One dictation from its start to the handling of its text.
    struct Dictation {
        enum class State {
            Recording,   // capturing; live recognition under way
            Stopping,    // live recognition ending
            FinalPass,   // the whole recording recognised once more
            Completing,  // the stretches the live text lacks recognised (also after Skip)
            Final,       // its text is final: it waits for the dictations before it
            Pasting,     // in the history; its paste (or copy) under way
            Delivering,  // its paste keystroke sent: the window takes the text, the next paste may go
            Done,        // handled, cancelled or kept by a quit
        };
        quint64 id = 0;  // m_dictation at its start
        State state = State::Recording;
        bool skipped = false;  // its final pass is skipped, begun or not
        QDateTime startedAt;
        QUuid recordId;  // its text's history record's, which its recording file's name carries
        // Its recording as it is made, until its text is on disk (or it is kept, or has no text).
        std::shared_ptr<RecordingWriter> recordingFile;
        std::unique_ptr<AudioEngine> audio;
        std::unique_ptr<TranscriptionPipeline> pipeline;
        CancelFlag levelMonitorCancelled;  // raised to stop its level copier
        std::shared_ptr<FinalRetranscriber> pass;  // the final pass or the completion running
        // What live recognition gave at the stop (the recording among it), until the text is final;
        // the language and dictionary in force at the stop.
        std::optional<TranscriptionPipeline::Finished> live;
        std::optional<QString> language;
        DictionaryConfig dictionary;
        QString text;  // the live text from the stop on, then the final text
        std::optional<DictionaryEntry> replacementCut;  // the dictation's first, told at its finish
        NoWords noWords = NoWords::NothingRecognised;    // told when it ends without a word
        bool captureLost = false;  // the server ended its capture: told so, never as a silence
        // A quit cut it short before its text covered its whole recording: the recording is kept
        // beside the text, for the next start to complete it.
        bool cutShort = false;
    };
    using DictationPtr = std::shared_ptr<Dictation>;

    struct ModelLoad;
    // A capture whose input does not open (refused, or no answer in time) ends its dictation as a
    // failed start, told; one the server ends while it records stops the recording, told.
    QCoro::Task<> watchCapture(DictationPtr dictation);
    QCoro::Task<> runLevelMonitor(std::shared_ptr<AudioStream<float>> levels, CancelFlag cancelled);
    void handlePipelineResult(const QString& confirmed, const QString& pending);
    QCoro::Task<> runStopSequence(DictationPtr dictation);
    // Whether a recording of this length gets the final pass (the settings', a short one always).
    bool finalPassDue(std::size_t recordedSamples) const;
    QCoro::Task<> runRetranscription(DictationPtr dictation, std::shared_ptr<WhisperEngine> engine);
    // Recognises the stretches the live text lacks, then finishes.
    QCoro::Task<> completeAndFinish(DictationPtr dictation);
    // Keeps and pastes the final text once the dictations before it are handled.
    QCoro::Task<> finishTranscription(DictationPtr dictation);
    // The history record and the clipboard; the panel and the status let go of the dictation.
    // True when its text is to be pasted.
    bool keepText(Dictation& dictation, InsertionMode mode);
    void markDone(const DictationPtr& dictation);
    // The status and the panel let go of the current dictation: a press starts the next one.
    void release(InsertionMode mode);
    // The dictation's text, shown while the panel is still its own.
    void setText(Dictation& dictation, const QString& text);
    bool ownsPanel(const Dictation& dictation) const { return dictation.id == m_dictation; }
    // The recording of a dictation a quit ends with no text, or with a text that does not cover it,
    // its file closed as a kept recording (named as `naming` says).
    struct KeptWrite {
        std::shared_ptr<RecordingWriter> file;  // until the write has settled: its worker goes with it
        AbandonableExecutor::Submission<Result<QString, QString>> written;
    };
    std::optional<KeptWrite> keepRecording(Dictation& dictation, RecordingWriter::Naming naming);
    // Removes a dictation's recording file: once the history holds its text on disk when `afterText`,
    // else at once (it has none, or it is cancelled).
    QCoro::Task<> removeRecordingFile(std::shared_ptr<RecordingWriter> file, bool afterText);
    // True when the history was on disk within the bound.
    QCoro::Task<bool> waitForKeeping(std::chrono::milliseconds bound);
    // Removes a file KeptRecording::readAll gave, on m_keptFiles, within kKeptReadWait; whether it
    // is gone.
    QCoro::Task<bool> removeKeptRecording(QString path);
    // What the recognition of a kept recording gave.
    struct KeptText {
        Result<QString, WhisperError> text;
        bool replacedAway = false;  // words were recognised, and the dictionary's replacements took them all
    };
    // Recognises a kept recording whole, and its `audible` stretches when that gives no text, each
    // time the engine is free of the user's dictations; a recognition that gives way to one goes
    // on after it. None when the application ends first (or the engine is gone).
    QCoro::Task<std::optional<KeptText>> recogniseKept(const KeptRecording& recording,
                                                        std::vector<TranscriptionPipeline::Gap> audible);
    // Whether a dictation of the user's uses the engine: recording, its live recognition ending,
    // its final pass or its completion.
    bool dictationUsesTheEngine() const;
    // True once no dictation uses the engine; false when the application ends first.
    QCoro::Task<bool> waitForTheEngine();
    // True when the text was pasted; a failure is in the status and told through pasteFailed.
    // `onKeystrokeSent` runs once the keystroke has gone out.
    QCoro::Task<bool> pasteText(QString text, std::function<void()> onKeystrokeSent = {});
    // Whether a dictation made before `dictation` has still to send its paste, or to be handled.
    bool earlierStillToSend(const DictationPtr& dictation) const;
    static void teardownCapture(Dictation& dictation);
    void fail(const AppError& error);
    // The hotkey's own press, made at `pressedAt`: the toggle once the first-run guide is finished.
    void handleHotkeyPress(HotkeyManager::PressTime pressedAt);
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

    // The dictation that owns the status: recording, stopping or in its final pass.
    DictationPtr m_current;
    // Every dictation stopped and not yet done, in the order they were made (the current one
    // among them once stopped): each text is kept and its paste sent in this order.
    std::deque<DictationPtr> m_finishing;
    // Kept recordings are written, read and removed here: the data folder may stop answering.
    AbandonableExecutor m_keptFiles{std::chrono::milliseconds(0)};
    std::vector<KeptWrite> m_keptWrites;  // this quit's
    std::shared_ptr<FinalRetranscriber> m_keptPass;  // recognising a kept recording
    bool m_keptPassGaveWay = false;  // m_keptPass was stopped for a dictation of the user's
    bool m_keptLookedFor = false;
    bool m_loadInProgress = false;
    // When the last load began and ended (its status settled): a press made between answers as made
    // while the model loaded, however late it is taken up.
    HotkeyManager::PressTime m_loadStartedAt, m_loadEndedAt;
    // Why the last model load failed, until a load succeeds: a start in the meantime shows this
    // cause rather than "model not loaded".
    std::optional<AppError> m_loadError;
    GuideView m_guideView = GuideView::Closed;
    std::optional<HotkeyError> m_hotkeyError;  // the hotkey is not registered, and why
    // Bumped by each start and cancel: the dictation whose id it is owns the panel's texts.
    quint64 m_dictation = 0;
    std::optional<QString> m_pasting;  // the text of the paste under way
    bool m_keeping = false;   // keepDictation() runs: presses are refused
    bool m_quitting = false;  // the application ends: no dictation starts any more
};
