#pragma once

#include "filetranscription/FileResultActions.h"
#include "filetranscription/FileResultError.h"
#include "filetranscription/FileProgress.h"
#include "filetranscription/RemainingTime.h"
#include "filetranscription/FileTaskTracker.h"
#include "filetranscription/TranslationError.h"
#include "filetranscription/media/MediaLimits.h"
#include "model/TranscriptionFile.h"
#include "model/TranscriptionLanguage.h"
#include "model/TranscriptionSegment.h"
#include "base/CancellationToken.h"
#include "base/Result.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class AppState;
class FileAudioReader;
class LLMDownloadHandlers;
class SummarizationService;
class TextToSpeechService;
class TranscriptionHistoryManager;
class TranslationService;
struct UserSettings;
class WhisperEngine;

// The controller of file transcription: the queue of media files the user dropped or chose, the
// run that decodes and recognises the pending ones one after another (in the windows of
// WindowedRecognition, on an engine of its own), and the actions on each file's result: copy,
// save, export and speak (FileResultActions), translate and summarise. The file-transcription
// window shows what is published here and calls the operations; it keeps no queue of its own.
//
// Every operation that names a file addresses it by id, finds it at the moment it changes it and
// does nothing when it is gone; no index into the queue is held across a wait.
//
// Runs never overlap: startTranscription() marks the coordinator processing at once and gives
// the run an id; cancelTranscription() retires that id, so a cancelled run that unwinds later
// changes nothing (no status, no history record). Once a run is cancelled its files go back to
// pending with no message, whatever error its unwinding calls report.
//
// Translations and summaries are tracked per file (a FileTaskTracker each): cancelling one file's
// never touches another's, and an answer that arrives after its request was cancelled or replaced
// is dropped.
//
// Main thread only.
class FileTranscriptionCoordinator final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(bool hasWhisperEngine READ hasWhisperEngine NOTIFY whisperEngineChanged)
public:
    // Gives the engine file transcription recognises with (a sibling of the loaded dictation
    // model), or null while no model is loaded. Asked when AppState says a model is loaded and
    // before a run, never during construction unless a model is already loaded; the first engine
    // it gives is kept for the coordinator's life.
    using EngineSource = std::function<std::shared_ptr<WhisperEngine>()>;

    // All references must outlive the coordinator. `downloads` is how Translate offers the
    // language-model download when none is on disk. `mediaLimits` bound the media reader.
    FileTranscriptionCoordinator(AppState& appState, EngineSource engineSource, TranscriptionHistoryManager& historyManager,
                                 SummarizationService& summarizationService, TextToSpeechService& speech,
                                 LLMDownloadHandlers& downloads, QObject* parent = nullptr, MediaLimits mediaLimits = {});
    ~FileTranscriptionCoordinator() override;

    // --- published state ---

    // The queue in display order. filesChanged() when entries are added, removed or reordered;
    // fileChanged(id) when a field of one entry changes in place.
    const QList<TranscriptionFile>& files() const { return m_files; }
    // The entry with this id, or null; valid until the queue next changes.
    const TranscriptionFile* file(const QUuid& id) const;
    bool isProcessing() const { return m_isProcessing; }
    // The file the run works on; none between runs.
    const std::optional<QUuid>& currentFileId() const { return m_currentFileId; }
    // The file whose result the window shows; only the window sets it, the coordinator clears it
    // when that file goes.
    const std::optional<QUuid>& selectedFileId() const { return m_selectedFileId; }
    void setSelectedFileId(const std::optional<QUuid>& id);
    const TranscriptionFile* selectedFile() const;
    // The window's language picker; stored only (new files start with Auto).
    TranscriptionLanguage selectedLanguage() const { return m_selectedLanguage; }
    void setSelectedLanguage(TranscriptionLanguage language);
    // Whether a recognition engine is at hand: without one Transcribe is not offered.
    bool hasWhisperEngine() const { return m_whisperEngine != nullptr; }
    WhisperEngine* whisperEngine() const { return m_whisperEngine.get(); }

    bool hasResults() const;
    bool hasPendingFiles() const;
    // Seconds still to go over every pending and processing file, from the pace measured: the
    // running file's own (its work left over its smoothed rate), else the last file's. Until a
    // pace has been measured there is no figure (0).
    double estimatedRemainingTime() const;
    // Seconds of processing per second of sound a waiting file is expected to take: the running
    // file's measured pace, else the last file's; none until one has been measured.
    std::optional<double> waitingPace() const;
    // That estimate as "m:ss", minutes unlimited.
    QString formattedRemainingTime() const;

    // The last failure of a result action (save, export, translation, summary), as the text to
    // show; none when the last one succeeded or the window cleared it.
    const std::optional<QString>& actionError() const { return m_actionError; }
    void clearActionError();
    // The result actions, as the window names the one whose failure actionError() tells.
    enum class ResultAction { Save, Export, Translate, Summarize };
    ResultAction failedAction() const { return m_failedAction; }
    // Set when Translate or Summarize found no language model on disk: the name of the model the
    // settings choose, which downloadLanguageModel() fetches before it translates or summarises as
    // asked. Cleared when a translation or summary starts or the download is asked for.
    const std::optional<QString>& missingLanguageModel() const { return m_missingLanguageModel; }

    // --- the queue ---

    // Queues the supported files not queued yet, reading each one's duration; a file whose
    // duration can't be read is queued as failed with the reader's message. The durations of one
    // call share MediaLimits::durationBatchDeadline: files not probed by then are queued with
    // their length unknown. clearAll() ends the call.
    QCoro::Task<> addFiles(QList<QUrl> urls);
    void removeFile(const QUuid& id);
    // Makes the file pending again (any state) and starts a run.
    void retryFile(const QUuid& id);
    // Starts a run over the pending files; nothing while one runs or without an engine.
    void startTranscription();
    // Stops the run at once: processing files go back to pending; the run unwinds on its own.
    void cancelTranscription();
    void clearAll();
    void setLanguage(TranscriptionLanguage language, const QUuid& id);

    // --- result actions ---

    // Puts the file's displayed text on the clipboard.
    void copyResult(const QUuid& id);
    // Writes the displayed text to `path` (UTF-8, atomically). Nothing without a text. A failure
    // is returned and also published in actionError().
    Result<void, FileResultError> saveResult(const QUuid& id, const QString& path);
    // One text file per file with a result into `folder`, named after the source with ".txt";
    // never replaces an existing file or one written earlier in the same export (a number is
    // added instead). Stops at the first failure, which is returned and published. Gives the
    // paths written.
    Result<QStringList, FileResultError> exportAll(const QString& folder);
    // Reads the summary, the translation or the transcript aloud (what is shown, never the
    // timestamps), in that text's language.
    void speakResult(const QUuid& id, const UserSettings& settings);

    // Translates the file's result on the local language model into the settings'
    // `translationTargetLanguage` with the settings' `llmModelId`: the segments one by one when
    // there are any, else the whole text. The file is translating at once; the model's files are
    // looked for off the main thread on the way: where they are not all there it publishes
    // missingLanguageModel() instead, and where their folder does not answer the look it says so
    // in actionError(). A second request for the same file replaces the first.
    void translate(const QUuid& id);
    // Stops the file's translation; its answer, should it still come, is dropped.
    void cancelTranslation(const QUuid& id);
    // Starts the download of the language model the settings choose (progress in AppState). The
    // file that Translate or Summarize found the model missing for is translating or summarising
    // from now: once the model is on disk that work starts; a failed download is published in
    // actionError().
    void downloadLanguageModel();

    // The translation bookkeeping translate() does, for callers that translate themselves.
    void startTranslation(const QUuid& id);
    // Stores a translation when one came, in `language`; clears isTranslating either way.
    void finishTranslation(const QUuid& id, const std::optional<QString>& text, const QString& language);
    void setTranslatedSegments(const QList<TranscriptionSegment>& segments, const QUuid& id);
    void toggleTranslation(const QUuid& id);
    void toggleTimestamps(const QUuid& id);

    // Summarises the file's result with the catalogue model `modelId`. One summary per file: a
    // new request for the same file replaces the running one. The file is summarising at once;
    // without the model on disk, or its folder answering, it ends as translate() does.
    void summarize(const QUuid& id, const QString& modelId);
    void finishSummary(const QUuid& id, const std::optional<QString>& summary);
    void toggleSummary(const QUuid& id);
    // Stops this file's summary only and clears its flags.
    void cancelSummarization(const QUuid& id);

signals:
    void filesChanged();
    void fileChanged(const QUuid& id);
    void isProcessingChanged();
    void currentFileIdChanged();
    void selectedFileIdChanged();
    void selectedLanguageChanged();
    void whisperEngineChanged();
    void actionErrorChanged();
    void missingLanguageModelChanged();
    // A run ended (finished or cancelled); for tests and views that wait for it.
    void runFinished();
    // A translation or summary task ended (stored, failed, cancelled or dropped).
    void translationFinished(const QUuid& id);
    void summaryFinished(const QUuid& id);

private:
    TranscriptionFile* findFile(const QUuid& id);
    // Applies `change` to the entry with `id` and notifies; false when it is gone.
    bool changeFile(const QUuid& id, const std::function<void(TranscriptionFile&)>& change);
    void refreshEngine();
    void setProcessing(bool processing);
    void setCurrentFileId(const std::optional<QUuid>& id);
    void setActionError(ResultAction action, const QString& message);
    void setMissingLanguageModel(const std::optional<QString>& name);
    bool isCurrentRun(quint64 runId) const { return m_isProcessing && m_runId == runId; }

    QCoro::Task<> runQueue(quint64 runId, CancellationToken cancel);
    QCoro::Task<> processFile(TranscriptionFile file, quint64 runId, CancellationToken cancel);
    QCoro::Task<> runTranslation(FileTaskTracker::Ticket ticket, QString text, QList<TranscriptionSegment> segments,
                                 std::optional<QString> sourceLanguage, QString targetLanguage, QString modelId);
    // The work a missing language model held up, once its download has ended.
    enum class ModelTask { Translation, Summary };
    QCoro::Task<> goOnAfterDownload(ModelTask task, FileTaskTracker::Ticket ticket);
    FileTaskTracker& tracker(ModelTask task) { return task == ModelTask::Translation ? m_translations : m_summaries; }
    QCoro::Task<> runSummary(FileTaskTracker::Ticket ticket, QString text, std::optional<QString> language,
                             QString modelId);
    void updateReadProgress(double fraction, const QUuid& id, quint64 runId);
    void updateChunkProgress(double fraction, const QUuid& id, quint64 runId);

    AppState& m_appState;
    EngineSource m_engineSource;
    TranscriptionHistoryManager& m_historyManager;
    SummarizationService& m_summarizationService;
    LLMDownloadHandlers& m_downloads;
    FileResultActions m_resultActions;
    std::unique_ptr<TranslationService> m_translationService;
    std::unique_ptr<FileAudioReader> m_fileReader;
    std::shared_ptr<WhisperEngine> m_whisperEngine;

    QList<TranscriptionFile> m_files;
    bool m_isProcessing = false;
    std::optional<QUuid> m_currentFileId;
    std::optional<QUuid> m_selectedFileId;
    TranscriptionLanguage m_selectedLanguage = TranscriptionLanguage::Auto;
    std::optional<QString> m_actionError;
    ResultAction m_failedAction = ResultAction::Save;
    std::optional<QString> m_missingLanguageModel;
    // The file whose translation or summary found no model on disk, until the download is asked for.
    struct AwaitingModel {
        QUuid id;
        ModelTask task;
    };
    std::optional<AwaitingModel> m_awaitingModel;

    // The additions probing durations, by id; clearAll() cancels and forgets them.
    quint64 m_lastAddition = 0;
    std::map<quint64, CancellationSource> m_additions;
    // The current run: its id (raised by every start and cancel) and its cancellation.
    quint64 m_runId = 0;
    std::optional<CancellationSource> m_run;
    // The progress of the file the run works on, weighing reading and recognition by their time;
    // the clock times the phase under way.
    // The pace of each phase times what is left of it.
    struct FileUnderWay {
        QUuid id;
        FileProgress progress;
        QElapsedTimer phase;
        double soundSeconds = 0;  // as the header claims until the file has been read
        RemainingTime reading;
        std::optional<RemainingTime> recognition;  // from the end of reading
        QElapsedTimer started;
    };
    std::optional<FileUnderWay> m_underWay;
    // The running file's seconds to go at the measured pace; none until a pace is measured.
    std::optional<double> runningFileRemaining() const;
    // Seconds of recognition per second of sound, as the last file recognised took; before any,
    // a file is expected to take its estimated processing time.
    std::optional<double> m_recognitionRate;
    // Seconds of reading and recognition together per second of sound, as the last file took.
    std::optional<double> m_processingRate;
    // The running translation and summary of each file; a task's answer counts only while its
    // ticket is current.
    FileTaskTracker m_translations;
    FileTaskTracker m_summaries;
};
