/*
 * Takes sound files from being added to a finished transcript, and makes translations and
 * summaries from it. addFiles() probes lengths and queues entries; startTranscription() starts
 * runQueue(), which passes the pending ones in turn to processFile() to be read, recognised,
 * polished and stored. Entries are looked up by id for each change, since they may be removed
 * while a coroutine waits. After a wait, transcription checks that its run is still current, and
 * translations and summaries check their ticket, so late answers are dropped.
 */
#include "filetranscription/FileTranscriptionCoordinator.h"

#include "base/L10n.h"
#include "base/TextCounts.h"
#include "dictation/TranscriptText.h"
#include "dictation/WhisperEngine.h"
#include "dictation/WindowedRecognition.h"
#include "filetranscription/TranslationService.h"
#include "filetranscription/media/FileAudioReader.h"
#include "model/AppState.h"
#include "model/AudioFileFormat.h"
#include "model/ClockText.h"
#include "model/TranscriptionHistoryManager.h"
#include "summarization/LLMDownloadHandlers.h"
#include "summarization/SummarizationService.h"
#include "summarization/Wakeup.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <cmath>
#include <limits>
#include <utility>

Q_LOGGING_CATEGORY(lcFileTranscriptionCoordinator, "com.parlanscribe.FileTranscriptionCoordinator")

namespace {

double seconds(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

QString fileNameOf(const QUrl& url)
{
    return QFileInfo(url.path()).fileName();
}

// The recognised segments with the dictionary's replacements and the clean-up every dictated
// text gets; the text is the segments read in order, so the timed lines say what the text says.
FileTranscriptionResult polishedResult(const QList<TranscriptionSegment>& recognised,
                                       const QList<DictionaryEntry>& replacements)
{
    FileTranscriptionResult result;
    result.segments = TranscriptText::polishSegments(recognised, replacements);
    QStringList texts;
    for (const TranscriptionSegment& segment : *result.segments) texts.append(segment.text);
    result.text = texts.join(QLatin1Char(' '));
    return result;
}

}  // namespace

FileTranscriptionCoordinator::FileTranscriptionCoordinator(AppState& appState, EngineSource engineSource,
                                                           TranscriptionHistoryManager& historyManager,
                                                           SummarizationService& summarizationService,
                                                           TextToSpeechService& speech, LLMDownloadHandlers& downloads,
                                                           QObject* parent, MediaLimits mediaLimits)
    : QObject(parent),
      m_appState(appState),
      m_engineSource(std::move(engineSource)),
      m_historyManager(historyManager),
      m_summarizationService(summarizationService),
      m_downloads(downloads),
      m_resultActions(speech),
      m_translationService(std::make_unique<TranslationService>(summarizationService)),
      m_fileReader(std::make_unique<FileAudioReader>(FFmpegConverter(), mediaLimits))
{
    // Covers a model that finishes loading later; once there is an engine, refreshEngine() ignores
    // further signals.
    connect(&m_appState, &AppState::isModelLoadedChanged, this, &FileTranscriptionCoordinator::refreshEngine);
    // The source is asked only once a model is loaded: while the application is still being
    // built, what it would ask may not exist yet.
    if (m_appState.isModelLoaded()) refreshEngine();
}

FileTranscriptionCoordinator::~FileTranscriptionCoordinator()
{
    // The cancels come before the reader is dropped and the engine is waited for, so the work
    // those steps have to end has already been told to stop.
    if (m_run) m_run->cancel();
    m_translations.cancelAll();
    m_summaries.cancelAll();
    // The reader's workers and the engine's queue may still hold work of ours: end it here, the
    // engine's within a bound (a task still awaiting it keeps the engine until it ends).
    m_fileReader.reset();
    if (m_whisperEngine) m_whisperEngine->abortAndWait();
}

// --- published state ---

const TranscriptionFile* FileTranscriptionCoordinator::file(const QUuid& id) const
{
    // The pointer leads into the list and holds only until the list changes, so coroutines keep
    // the id and look the entry up again after a wait.
    for (const TranscriptionFile& entry : m_files)
        if (entry.id() == id) return &entry;
    return nullptr;
}

TranscriptionFile* FileTranscriptionCoordinator::findFile(const QUuid& id)
{
    return const_cast<TranscriptionFile*>(std::as_const(*this).file(id));
}

// The signal follows the change, so listeners see the new state. An id no longer listed gives
// false and emits nothing, which is how late results for a removed file disappear.
bool FileTranscriptionCoordinator::changeFile(const QUuid& id, const std::function<void(TranscriptionFile&)>& change)
{
    TranscriptionFile* entry = findFile(id);
    if (!entry) return false;
    change(*entry);
    emit fileChanged(id);
    return true;
}

void FileTranscriptionCoordinator::setSelectedFileId(const std::optional<QUuid>& id)
{
    // An unchanged value emits nothing, so a view that writes back what it was just told does not
    // start a loop. The setters below follow the same rule.
    if (m_selectedFileId == id) return;
    m_selectedFileId = id;
    emit selectedFileIdChanged();
}

const TranscriptionFile* FileTranscriptionCoordinator::selectedFile() const
{
    return m_selectedFileId ? file(*m_selectedFileId) : nullptr;
}

void FileTranscriptionCoordinator::setSelectedLanguage(TranscriptionLanguage language)
{
    if (m_selectedLanguage == language) return;
    m_selectedLanguage = language;
    emit selectedLanguageChanged();
}

bool FileTranscriptionCoordinator::hasResults() const
{
    return std::any_of(m_files.begin(), m_files.end(), [](const TranscriptionFile& f) { return f.result.has_value(); });
}

bool FileTranscriptionCoordinator::hasPendingFiles() const
{
    return std::any_of(m_files.begin(), m_files.end(),
                       [](const TranscriptionFile& f) { return f.status == TranscriptionFileStatus::Pending; });
}

// 0 also stands for no figure: when one part cannot be estimated the whole sum is given up,
// because a partial total would promise too early an end.
double FileTranscriptionCoordinator::estimatedRemainingTime() const
{
    double total = 0.0;
    const bool running = std::any_of(m_files.begin(), m_files.end(),
                                     [](const TranscriptionFile& f) { return f.status == TranscriptionFileStatus::Processing; });
    if (running) {
        const std::optional<double> left = runningFileRemaining();
        if (!left) return 0.0;
        total += *left;
    }
    const std::optional<double> pace = waitingPace();
    for (const TranscriptionFile& entry : m_files) {
        if (entry.status != TranscriptionFileStatus::Pending) continue;
        // A guess before any pace is measured would be no figure: none is shown.
        if (!pace) return 0.0;
        total += entry.estimatedProcessingSeconds(*pace);
    }
    return total;
}

// Seconds of processing per second of sound for the files still waiting, from the running file
// where possible: 20 s taken and 40 s left for 120 s of sound give 0.5.
std::optional<double> FileTranscriptionCoordinator::waitingPace() const
{
    // The running file's whole length at its measured pace: what it has taken so far and what
    // is left.
    if (const std::optional<double> left = runningFileRemaining(); left && m_underWay->soundSeconds > 0)
        return (seconds(m_underWay->started) + *left) / m_underWay->soundSeconds;
    // The rate of the last completed file; empty until one has been completed.
    return m_processingRate;
}

std::optional<double> FileTranscriptionCoordinator::runningFileRemaining() const
{
    // The record outlives its file's run: it counts only while that file is processing.
    const TranscriptionFile* running = m_underWay ? file(m_underWay->id) : nullptr;
    if (!running || running->status != TranscriptionFileStatus::Processing) return std::nullopt;
    // From here on `file` is the record, hiding the lookup method of the same name used above.
    const FileUnderWay& file = *m_underWay;
    if (file.recognition) {
        if (const std::optional<double> left = file.recognition->seconds()) return left;
        // Its first window is not done: the rate the last file was recognised at.
        if (!m_recognitionRate) return std::nullopt;
        // At 0.25 s per second of sound, 120 s need 30 s; 10 s into the phase 20 s are left. Held
        // at 0 when this file turns out slower than the last.
        return std::max(0.0, *m_recognitionRate * file.soundSeconds - seconds(file.phase));
    }
    // Still reading: what is left of that, plus the whole recognition. Without a rate from an
    // earlier file the second part is unknown, so no figure is given.
    const std::optional<double> reading = file.reading.seconds();
    if (!reading || !m_recognitionRate) return std::nullopt;
    return *reading + *m_recognitionRate * file.soundSeconds;
}

QString FileTranscriptionCoordinator::formattedRemainingTime() const
{
    // Checked: a file whose header claims an absurd duration must not break the text.
    return ClockText::minutesAndSeconds(estimatedRemainingTime());
}

void FileTranscriptionCoordinator::clearActionError()
{
    if (!m_actionError) return;
    m_actionError.reset();
    emit actionErrorChanged();
}

void FileTranscriptionCoordinator::setActionError(ResultAction action, const QString& message)
{
    // The action counts as well as the text: the same message from another action is news.
    if (m_actionError == message && m_failedAction == action) return;
    m_actionError = message;
    m_failedAction = action;
    emit actionErrorChanged();
}

void FileTranscriptionCoordinator::setMissingLanguageModel(const std::optional<QString>& name)
{
    if (m_missingLanguageModel == name) return;
    m_missingLanguageModel = name;
    emit missingLanguageModelChanged();
}

void FileTranscriptionCoordinator::setProcessing(bool processing)
{
    if (m_isProcessing == processing) return;
    m_isProcessing = processing;
    emit isProcessingChanged();
}

void FileTranscriptionCoordinator::setCurrentFileId(const std::optional<QUuid>& id)
{
    if (m_currentFileId == id) return;
    m_currentFileId = id;
    emit currentFileIdChanged();
}

void FileTranscriptionCoordinator::refreshEngine()
{
    // The first engine obtained is kept. When the source has none yet, the next call asks again.
    if (m_whisperEngine || !m_engineSource) return;
    m_whisperEngine = m_engineSource();
    if (!m_whisperEngine) return;
    qCInfo(lcFileTranscriptionCoordinator) << "Recognition engine ready";
    emit whisperEngineChanged();
}

// --- the queue ---

QCoro::Task<> FileTranscriptionCoordinator::addFiles(QList<QUrl> urls)
{
    // The coordinator may be destroyed while the coroutine waits. After a wait this pointer has to
    // be checked before a member is touched; the coroutines below do the same.
    QPointer self(this);
    const QSet<QString> supported = supportedExtensions();
    // The durations of one addition end together: by the batch deadline, after which the files
    // still unprobed are queued with their length unknown (their read finds it), and at clearAll(),
    // after which nothing more of this addition is queued.
    const quint64 addition = ++m_lastAddition;
    // The entry in the map is also this addition's permit to queue files: clearAll() empties the
    // map, and the checks below then end the loop.
    CancellationSource batch = m_additions.emplace(addition, CancellationSource()).first->second;
    bool expired = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    // The timer is declared after `expired` and so goes before it, which keeps the captured
    // reference valid for as long as the timer can fire.
    connect(&deadline, &QTimer::timeout, this, [&expired, batch]() mutable {
        // Set before the cancel, so a probe ended by the deadline can be told from one cancelled
        // for another reason.
        expired = true;
        batch.cancel();
    });
    deadline.start(m_fileReader->limits().durationBatchDeadline);
    for (const QUrl& url : urls) {
        if (!m_additions.contains(addition)) break;
        const QString name = fileNameOf(url);
        if (!supported.contains(QFileInfo(url.path()).suffix().toLower())) {
            qCCritical(lcFileTranscriptionCoordinator).noquote() << QStringLiteral("Skipping unsupported file: %1").arg(name);
            continue;
        }
        const auto queued = [&] {
            return std::any_of(m_files.begin(), m_files.end(), [&](const TranscriptionFile& f) { return f.url() == url; });
        };
        if (queued()) {
            qCInfo(lcFileTranscriptionCoordinator).noquote() << QStringLiteral("File already in list: %1").arg(name);
            continue;
        }
        if (expired) {
            // Infinity marks a length that is not known; processFile() replaces it with the length
            // it has read.
            m_files.append(TranscriptionFile(url, std::numeric_limits<double>::infinity()));
            qCInfo(lcFileTranscriptionCoordinator).noquote() << QStringLiteral("Added file: %1, duration not probed in time").arg(name);
            emit filesChanged();
            continue;
        }
        const std::filesystem::path path = FileAudioReader::localPath(url.toLocalFile());
        auto reading = m_fileReader->duration(path, batch.token());
        const Result<double, FileAudioError> duration = co_await std::move(reading);
        // Must come before the look at m_additions, which is gone if the object is.
        if (!self) co_return;
        if (!m_additions.contains(addition)) break;
        // Another addition may have queued it while this one waited.
        if (queued()) continue;
        if (!duration && duration.error().isCancelled() && expired) {
            m_files.append(TranscriptionFile(url, std::numeric_limits<double>::infinity()));
            qCInfo(lcFileTranscriptionCoordinator).noquote() << QStringLiteral("Added file: %1, duration not probed in time").arg(name);
        } else if (duration) {
            m_files.append(TranscriptionFile(url, *duration));
            qCInfo(lcFileTranscriptionCoordinator).noquote()
                << QStringLiteral("Added file: %1, duration: %2s").arg(name).arg(*duration, 0, 'f', 6);
        } else {
            // An unreadable file is listed too, so its row can show the reason. Being failed, it
            // is passed over by runQueue(), which takes pending entries, until retryFile() puts it
            // back.
            TranscriptionFile entry(url, 0.0);
            entry.status = TranscriptionFileStatus::Failed;
            entry.error = duration.error().errorDescription();
            m_files.append(entry);
            qCCritical(lcFileTranscriptionCoordinator).noquote()
                << QStringLiteral("Failed to read file %1: %2").arg(name, L10n::logText(duration.error()));
        }
        emit filesChanged();
    }
    // Does nothing when clearAll() has already dropped the entry. Numbers only go up, so a later
    // addition's entry is not hit.
    if (self) m_additions.erase(addition);
}

void FileTranscriptionCoordinator::removeFile(const QUuid& id)
{
    // Work under way on the file is not stopped here; its later changeFile() calls find no entry
    // and change nothing.
    const qsizetype removed = m_files.removeIf([&](const TranscriptionFile& f) { return f.id() == id; });
    if (m_selectedFileId == id) setSelectedFileId(std::nullopt);
    if (removed > 0) emit filesChanged();
}

void FileTranscriptionCoordinator::retryFile(const QUuid& id)
{
    // Back to the state of a file just queued: the old error and result go, so the row does not
    // show them beside the pending status.
    const bool found = changeFile(id, [](TranscriptionFile& f) {
        f.status = TranscriptionFileStatus::Pending;
        f.progress = 0.0;
        f.error.reset();
        f.result.reset();
    });
    if (!found) return;
    qCInfo(lcFileTranscriptionCoordinator).noquote() << QStringLiteral("Retrying: %1").arg(file(id)->filename());
    startTranscription();
}

void FileTranscriptionCoordinator::startTranscription()
{
    if (m_isProcessing) return;
    refreshEngine();
    // Without an engine nothing is marked as processing, so a later start can try again.
    if (!m_whisperEngine) return;
    // Marked processing here, not when the run's first step runs, so a second start in between
    // finds it busy.
    const quint64 runId = ++m_runId;
    m_run.emplace();
    setProcessing(true);
    // The returned task is not kept: a QCoro task starts at once and runs on without an owner. Its
    // end is told by runFinished().
    runQueue(runId, m_run->token());
}

void FileTranscriptionCoordinator::cancelTranscription()
{
    if (m_run) {
        m_run->cancel();
        m_run.reset();
    }
    // Retires the run: whatever it reports when it unwinds is dropped.
    ++m_runId;
    setProcessing(false);
    setCurrentFileId(std::nullopt);
    for (TranscriptionFile& entry : m_files) {
        // Finished and failed files keep their state; only the one being worked on goes back to
        // the queue.
        if (entry.status != TranscriptionFileStatus::Processing) continue;
        entry.status = TranscriptionFileStatus::Pending;
        entry.progress = 0.0;
        emit fileChanged(entry.id());
    }
}

void FileTranscriptionCoordinator::clearAll()
{
    // Comes first, so the run is retired before the list it works on is emptied.
    cancelTranscription();
    // Additions still probing durations stop, and queue nothing more.
    std::map<quint64, CancellationSource> additions = std::move(m_additions);
    // A moved-from map need not be empty. It has to be before the cancels below, because an
    // addition that wakes up takes a missing entry as the sign to stop.
    m_additions.clear();
    for (auto& [id, addition] : additions) addition.cancel();
    if (!m_files.isEmpty()) {
        m_files.clear();
        emit filesChanged();
    }
    setSelectedFileId(std::nullopt);
}

void FileTranscriptionCoordinator::setLanguage(TranscriptionLanguage language, const QUuid& id)
{
    // A run already started works on copies taken at its start, so a language chosen now counts
    // from the next run on.
    changeFile(id, [language](TranscriptionFile& f) { f.language = language; });
}

QCoro::Task<> FileTranscriptionCoordinator::runQueue(quint64 runId, CancellationToken cancel)
{
    QPointer self(this);
    // Fixes the run's work: the files pending at its start, in list order. Files added later wait
    // for the next start.
    QList<TranscriptionFile> snapshot;
    for (const TranscriptionFile& entry : m_files)
        if (entry.status == TranscriptionFileStatus::Pending) snapshot.append(entry);
    for (const TranscriptionFile& entry : snapshot) {
        if (cancel.isCancelled() || !isCurrentRun(runId)) break;
        co_await processFile(entry, runId, cancel);
        if (!self) co_return;
    }
    // A cancelled run may unwind after a new one has started. Clearing the state then would take
    // away the new run's cancellation source and show it as idle, so only the current run does it.
    if (isCurrentRun(runId)) {
        m_run.reset();
        setProcessing(false);
        setCurrentFileId(std::nullopt);
    }
    // Emitted for a retired run too, so the signal alone does not mean that nothing is running.
    emit runFinished();
}

// Takes the entry by value, because the one in the list may move or be removed during the waits. A
// file removed since the snapshot was taken is skipped.
QCoro::Task<> FileTranscriptionCoordinator::processFile(TranscriptionFile copy, quint64 runId, CancellationToken cancel)
{
    QPointer self(this);
    const QUuid id = copy.id();
    if (!findFile(id)) co_return;
    setCurrentFileId(id);
    qCInfo(lcFileTranscriptionCoordinator).noquote() << QStringLiteral("Transcribing: %1").arg(copy.filename());
    QElapsedTimer clock;
    clock.start();
    changeFile(id, [](TranscriptionFile& f) {
        f.status = TranscriptionFileStatus::Processing;
        f.progress = 0.0;
        f.processingStartTime = QDateTime::currentDateTime();
    });
    // Weighs recognition against reading in the progress: at a measured 0.25 s per second of
    // sound, a 120 s file is expected to take 30 s. Until a file has been measured the entry's own
    // estimate serves. FileProgress puts its least value in place of an expectation that is not
    // finite.
    const double expectedRecognition =
        m_recognitionRate ? *m_recognitionRate * copy.duration() : copy.estimatedProcessingSeconds();
    // An unknown length is kept as 0, which waitingPace() takes as no basis for a pace; infinity
    // would spoil its division.
    m_underWay.emplace(FileUnderWay{id, FileProgress(expectedRecognition), {}, std::isinf(copy.duration()) ? 0.0 : copy.duration()});
    // Two clocks: `phase` starts again when reading ends and times each phase alone, while
    // `started` runs through the whole file.
    m_underWay->phase.start();
    m_underWay->started.start();

    // A failure of this run's own making (not a cancellation) marks the file failed: the row
    // shows the message in the interface language, the log keeps it in English.
    const auto fail = [&](const auto& error) {
        // Generic because reading and recognition fail with different error types; both can
        // describe themselves.
        changeFile(id, [&](TranscriptionFile& f) {
            f.status = TranscriptionFileStatus::Failed;
            f.error = error.errorDescription();
        });
        qCCritical(lcFileTranscriptionCoordinator).noquote()
            << QStringLiteral("Failed: %1 - %2").arg(copy.filename(), L10n::logText(error));
    };

    // Progress comes from the reader's worker thread.
    MediaProgress onRead = [self, id, runId](double fraction) {
        // Queued to this object's thread, where the entries may be changed. A report can therefore
        // arrive after its run was cancelled; the run's number goes with it so that
        // updateReadProgress() can drop it.
        QMetaObject::invokeMethod(
            self.data(), [self, id, runId, fraction] {
                if (self) self->updateReadProgress(fraction, id, runId);
            },
            Qt::QueuedConnection);
    };
    const std::filesystem::path path = FileAudioReader::localPath(copy.url().toLocalFile());
    auto reading = m_fileReader->readSamples(path, onRead, cancel);
    Result<std::vector<float>, FileAudioError> samples = co_await std::move(reading);
    // A retired run changes nothing: cancelTranscription() has already put its file back to
    // pending, and a newer run may be working on it now.
    if (!self || !isCurrentRun(runId)) co_return;
    if (!samples) {
        // Cancelled although the run is still the current one: no failure to show, so the file
        // just goes back to the queue.
        if (samples.error().isCancelled()) {
            changeFile(id, [](TranscriptionFile& f) {
                f.status = TranscriptionFileStatus::Pending;
                f.progress = 0.0;
            });
        } else {
            fail(samples.error());
        }
        co_return;
    }
    // The row shows the length read, not what the header claimed.
    const double secondsRead = double(samples->size()) / FileAudioReader::sampleRate;
    // The record is still this file's, since the run was just found current and files go one at a
    // time. The reading time has to be taken before the phase clock restarts on the next line.
    const double read = m_underWay->progress.readFinished(seconds(m_underWay->phase));
    m_underWay->phase.start();
    // Corrects the length taken from the header, so the estimates rest on the sound really read.
    m_underWay->soundSeconds = secondsRead;
    // Its presence switches runningFileRemaining() from the reading estimate to the recognition
    // estimate.
    m_underWay->recognition.emplace();
    changeFile(id, [secondsRead, read](TranscriptionFile& f) {
        f.setDuration(secondsRead);
        f.progress = read;
    });

    // The language asked for, never a detected one; none for Auto.
    std::optional<QString> language;
    if (copy.language != TranscriptionLanguage::Auto) language = toString(copy.language);
    WindowedRecognition::Options options;
    options.language = language;
    // Clear stops this file's recognition alone: a dictation recognising meanwhile goes on.
    const CancelFlag recognitionCancel;
    options.cancel = recognitionCancel;
    // The run is cancelled through a token, while recognition checks a flag; this passes the one
    // on to the other.
    const CancellationToken::Registration stopsRecognition = cancel.onCancel([recognitionCancel] { recognitionCancel.cancel(); });
    // Called after each window of longer sound. Sound of up to 30 s is recognised in one call
    // without a report, so its progress stays where reading left it until the file is completed.
    options.onProgress = [this, self, id, runId](double fraction) {
        if (self) updateChunkProgress(fraction, id, runId);
    };
    // Recognition refers to these samples without copying them all; they live in this coroutine's
    // frame, which lasts until the task awaited below has ended.
    const std::vector<float>& audio = *samples;
    auto recognition =
        WindowedRecognition::recognise(m_whisperEngine, audio, 0, qsizetype(audio.size()), std::move(options));
    Result<WhisperTranscript, WhisperError> transcript = co_await std::move(recognition);
    if (!self || !isCurrentRun(runId)) co_return;
    if (!transcript) {
        fail(transcript.error());
        co_return;
    }

    const qsizetype samplesHeard = qsizetype(audio.size());
    if (samplesHeard > 0) {
        // Empty sound would divide by zero and leaves the rates as they were. For 120 s of sound,
        // 24 s of recognition within 30 s in all give 0.2 and 0.25: the first rate predicts the
        // recognition phase, the second, with reading included, whole waiting files.
        const double sound = double(samplesHeard) / double(WindowedRecognition::sampleRate);
        m_recognitionRate = seconds(m_underWay->phase) / sound;
        m_processingRate = seconds(m_underWay->started) / sound;
    }

    // The dictionary is read now, not at the start, so replacements edited while the file was
    // being recognised are applied.
    FileTranscriptionResult result = polishedResult(transcript->segments, m_appState.settings().dictionary.replacements);
    result.wordCount = wordCount(result.text);
    result.characterCount = characterCount(result.text);
    // Measured from the start of this method, so reading is included.
    result.processingDuration = double(clock.elapsed()) / 1000.0;
    result.language = language;
    changeFile(id, [&](TranscriptionFile& f) {
        f.result = result;
        f.status = TranscriptionFileStatus::Completed;
        f.progress = 1.0;
    });
    m_historyManager.addRecord(result.text, result.language, TranscriptionSource::File, copy.filename());
    qCInfo(lcFileTranscriptionCoordinator).noquote()
        << QStringLiteral("Completed: %1 in %2s").arg(copy.filename()).arg(result.processingDuration, 0, 'f', 6);
}

void FileTranscriptionCoordinator::updateReadProgress(double fraction, const QUuid& id, quint64 runId)
{
    // Drops a report from a retired run, or one that arrives when another file is already under
    // way.
    if (!isCurrentRun(runId) || !m_underWay || m_underWay->id != id) return;
    TranscriptionFile* entry = findFile(id);
    if (!entry || entry->status != TranscriptionFileStatus::Processing) return;
    // A report that arrives late cannot move the bar back, since FileProgress holds its highest
    // value.
    entry->progress = m_underWay->progress.reading(std::clamp(fraction, 0.0, 1.0), seconds(m_underWay->phase));
    // Fed apart from the bar: this estimator gives runningFileRemaining() the reading time left.
    m_underWay->reading.update(fraction);
    emit fileChanged(id);
}

void FileTranscriptionCoordinator::updateChunkProgress(double fraction, const QUuid& id, quint64 runId)
{
    if (!isCurrentRun(runId) || !m_underWay || m_underWay->id != id) return;
    // The fraction counts windows, not seconds: 60 s of sound are 960000 samples, with windows
    // starting at 0, 464000 and 928000, so the first one done reports a third.
    const double progress = m_underWay->progress.recognising(fraction, seconds(m_underWay->phase));
    if (m_underWay->recognition) m_underWay->recognition->update(fraction);
    changeFile(id, [progress](TranscriptionFile& f) { f.progress = progress; });
}

// --- result actions ---

void FileTranscriptionCoordinator::copyResult(const QUuid& id)
{
    if (const TranscriptionFile* entry = file(id)) m_resultActions.copy(*entry);
}

// A failure is both returned and published as the action error, so the view can show it without
// the caller's help. A file no longer listed counts as nothing to save, not as a failure.
Result<void, FileResultError> FileTranscriptionCoordinator::saveResult(const QUuid& id, const QString& path)
{
    const TranscriptionFile* entry = file(id);
    if (!entry) return {};
    Result<void, FileResultError> saved = m_resultActions.save(*entry, path);
    if (!saved) setActionError(ResultAction::Save, saved.error().errorDescription());
    return saved;
}

Result<QStringList, FileResultError> FileTranscriptionCoordinator::exportAll(const QString& folder)
{
    Result<QStringList, FileResultError> written = m_resultActions.exportAll(m_files, folder);
    if (!written) setActionError(ResultAction::Export, written.error().errorDescription());
    return written;
}

void FileTranscriptionCoordinator::speakResult(const QUuid& id, const UserSettings& settings)
{
    if (const TranscriptionFile* entry = file(id)) m_resultActions.speak(*entry, settings);
}

// --- translation ---

void FileTranscriptionCoordinator::translate(const QUuid& id)
{
    const TranscriptionFile* entry = file(id);
    if (!entry || !entry->result) return;
    const UserSettings& settings = m_appState.settings();
    // Translating a text into its own language would only copy it: the user is told instead.
    if (const std::optional<TranslationError> same = TranslationService::alreadyInTarget(
            entry->result->text, entry->result->language, settings.translationTargetLanguage)) {
        qCInfo(lcFileTranscriptionCoordinator).noquote()
            << QStringLiteral("Translation not started: %1").arg(L10n::logText(*same));
        setActionError(ResultAction::Translate, same->errorDescription());
        return;
    }
    // Answered at once: whether the model is on disk is looked up on the way, off this thread.
    setMissingLanguageModel(std::nullopt);
    // Cancels a translation of this file that is still running; its ticket is stale from here on.
    const FileTaskTracker::Ticket ticket = m_translations.start(id);
    startTranslation(id);
    // The coroutine gets its own copies of the text, segments and settings, so the file may be
    // removed or the settings changed while it waits.
    runTranslation(ticket, entry->result->text, entry->result->segments.value_or(QList<TranscriptionSegment>{}),
                   entry->result->language, settings.translationTargetLanguage, settings.llmModelId);
}

QCoro::Task<> FileTranscriptionCoordinator::runTranslation(FileTaskTracker::Ticket ticket, QString text,
                                                           QList<TranscriptionSegment> segments,
                                                           std::optional<QString> sourceLanguage, QString targetLanguage,
                                                           QString modelId)
{
    QPointer self(this);
    const QUuid id = ticket.fileId;
    auto translation =
        m_translationService->translate(text, segments, sourceLanguage, targetLanguage, modelId, ticket.cancel);
    Result<TranslationService::Translation, TranslationError> translated = co_await std::move(translation);
    if (!self) co_return;
    // A cancelled or replaced request: its answer is stale.
    if (!m_translations.finish(ticket)) {
        // The file's flags are left alone: they belong to the task that took over, or
        // cancelTranslation() has already cleared them.
        emit translationFinished(id);
        co_return;
    }
    if (!translated) {
        // A cancelled request ends quietly, without a message or a log line.
        if (!translated.error().isCancelled()) {
            qCCritical(lcFileTranscriptionCoordinator).noquote()
                << QStringLiteral("Translation failed: %1").arg(L10n::logText(translated.error()));
            // The model is not on disk: its download is offered, and the translation goes on after it.
            if (translated.error().kind == TranslationError::Kind::ModelNotDownloaded) {
                // One request is remembered at a time: a later one that finds no model,
                // translation or summary, takes this one's place.
                m_awaitingModel = AwaitingModel{id, ModelTask::Translation};
                setMissingLanguageModel(translated.error().detail);
            } else {
                setActionError(ResultAction::Translate, translated.error().errorDescription());
            }
        }
        finishTranslation(id, std::nullopt, targetLanguage);
    } else {
        // Stored in the language it was asked for, even if the setting changed meanwhile.
        finishTranslation(id, translated->text, targetLanguage);
        // Has to follow finishTranslation(), which throws away the translated segments when it
        // stores a text.
        if (!translated->segments.isEmpty()) setTranslatedSegments(translated->segments, id);
    }
    emit translationFinished(id);
}

void FileTranscriptionCoordinator::cancelTranslation(const QUuid& id)
{
    // The flag is cleared here at once, and only if a task was running. The coroutine unwinds
    // later, finds its ticket stale and just emits the signal.
    if (m_translations.cancel(id)) finishTranslation(id, std::nullopt, QString());
}

void FileTranscriptionCoordinator::downloadLanguageModel()
{
    setMissingLanguageModel(std::nullopt);
    m_downloads.downloadLLMModel();
    // The translation that asked for the model is under way from here: it goes on once the
    // model is on disk, and can be cancelled meanwhile.
    const std::optional<AwaitingModel> awaiting = std::exchange(m_awaitingModel, std::nullopt);
    // The download goes ahead even when no request is waiting or its file has been removed; there
    // is then nothing to resume.
    if (!awaiting || !file(awaiting->id)) return;
    const FileTaskTracker::Ticket ticket = tracker(awaiting->task).start(awaiting->id);
    if (awaiting->task == ModelTask::Translation) startTranslation(awaiting->id);
    else changeFile(awaiting->id, [](TranscriptionFile& f) { f.isSummarizing = true; });
    goOnAfterDownload(awaiting->task, ticket);
}

// Holds the request's place during the download, then ends its own ticket and starts the request
// afresh through translate() or summarize(), which take a new one.
QCoro::Task<> FileTranscriptionCoordinator::goOnAfterDownload(ModelTask task, FileTaskTracker::Ticket ticket)
{
    QPointer self(this);
    const QUuid id = ticket.fileId;
    {
        Wakeup wakeup;
        wakeup.wakeOn(&m_downloads, &LLMDownloadHandlers::downloadFinished);
        wakeup.wakeOn(ticket.cancel);
        // Both conditions are looked at again after each wake-up, since waking does not say which
        // of them has changed. With no download running, the loop is passed without a wait.
        while (m_downloads.isDownloading() && !ticket.cancel.isCancelled()) {
            co_await wakeup.wait();
            if (!self) co_return;
        }
    }
    const bool translation = task == ModelTask::Translation;
    const auto ended = [&] {
        if (translation) emit translationFinished(id);
        else emit summaryFinished(id);
    };
    if (!tracker(task).finish(ticket)) {
        ended();
        co_return;
    }
    // Clears the busy flags of the waiting stage before the request is started again below and
    // sets them anew. With no text given, an earlier result stays.
    if (translation) finishTranslation(id, std::nullopt, QString());
    else finishSummary(id, std::nullopt);
    // As the download's last look at the disk found it.
    const QString modelId = m_appState.settings().llmModelId;
    // The model set now decides, which may not be the one that was missing when the request was
    // first made.
    if (m_appState.downloadedLLMModelIds().contains(modelId)) {
        if (translation) translate(id);
        else summarize(id, modelId);
        // Leaves without the finished signal, which belongs to the coroutine of the request
        // started above.
        co_return;
    }
    // Failed, or cancelled in the settings window: a failure is told here too, where it was asked.
    if (const std::optional<QString>& error = m_appState.llmDownloadError())
        setActionError(translation ? ResultAction::Translate : ResultAction::Summarize, *error);
    ended();
}

void FileTranscriptionCoordinator::startTranslation(const QUuid& id)
{
    changeFile(id, [](TranscriptionFile& f) { f.isTranslating = true; });
}

// Without a text only the busy flag is cleared: an earlier translation stays, with its language
// and segments.
void FileTranscriptionCoordinator::finishTranslation(const QUuid& id, const std::optional<QString>& text,
                                                     const QString& language)
{
    changeFile(id, [&](TranscriptionFile& f) {
        if (text) {
            f.translatedText = *text;
            f.translationLanguage = language;
            f.showTranslation = true;
            // Segments of an earlier translation no longer match this text.
            f.translatedSegments.reset();
        }
        f.isTranslating = false;
    });
}

void FileTranscriptionCoordinator::setTranslatedSegments(const QList<TranscriptionSegment>& segments, const QUuid& id)
{
    changeFile(id, [&](TranscriptionFile& f) { f.translatedSegments = segments; });
}

void FileTranscriptionCoordinator::toggleTranslation(const QUuid& id)
{
    changeFile(id, [](TranscriptionFile& f) { f.showTranslation = !f.showTranslation; });
}

void FileTranscriptionCoordinator::toggleTimestamps(const QUuid& id)
{
    changeFile(id, [](TranscriptionFile& f) { f.showTimestamps = !f.showTimestamps; });
}

// --- summary ---

void FileTranscriptionCoordinator::summarize(const QUuid& id, const QString& modelId)
{
    const TranscriptionFile* entry = file(id);
    if (!entry || !entry->result) return;
    // Answered at once: whether the model is on disk is looked up on the way, off this thread.
    setMissingLanguageModel(std::nullopt);
    const FileTaskTracker::Ticket ticket = m_summaries.start(id);
    // Two flags for two stages: `isSummarizing` lasts for the whole request, `isServerStarting`
    // until prepare() has succeeded.
    changeFile(id, [](TranscriptionFile& f) {
        f.isSummarizing = true;
        f.isServerStarting = true;
    });
    runSummary(ticket, entry->result->text, entry->result->language, modelId);
}

QCoro::Task<> FileTranscriptionCoordinator::runSummary(FileTaskTracker::Ticket ticket, QString text,
                                                       std::optional<QString> language, QString modelId)
{
    QPointer self(this);
    const QUuid id = ticket.fileId;
    // Called only while the ticket is current, so ending it here cannot touch a newer summary of
    // the file.
    const auto failed = [&](const SummarizationError& error) {
        m_summaries.finish(ticket);
        if (!error.isCancelled()) {
            qCCritical(lcFileTranscriptionCoordinator).noquote()
                << QStringLiteral("Summarization failed: %1").arg(L10n::logText(error));
            // The model is not on disk: its download is offered, and the summary goes on after it.
            if (error.kind == SummarizationError::Kind::ModelNotDownloaded) {
                m_awaitingModel = AwaitingModel{id, ModelTask::Summary};
                setMissingLanguageModel(error.detail);
            } else {
                setActionError(ResultAction::Summarize, error.errorDescription());
            }
        }
        finishSummary(id, std::nullopt);
        emit summaryFinished(id);
    };

    auto prepare = m_summarizationService.prepare(modelId, ticket.cancel);
    const Result<void, SummarizationError> prepared = co_await std::move(prepare);
    if (!self) co_return;
    // Only looked at, not finished: the ticket has to stay valid for the second wait, or the
    // summary could no longer be cancelled or replaced during it.
    if (!m_summaries.isCurrent(ticket)) {
        emit summaryFinished(id);
        co_return;
    }
    if (!prepared) {
        failed(prepared.error());
        co_return;
    }
    changeFile(id, [](TranscriptionFile& f) { f.isServerStarting = false; });

    auto summarizing = m_summarizationService.summarize(text, language, ticket.cancel);
    const Result<QString, SummarizationError> summary = co_await std::move(summarizing);
    if (!self) co_return;
    if (!m_summaries.isCurrent(ticket)) {
        emit summaryFinished(id);
        co_return;
    }
    if (!summary) {
        failed(summary.error());
        co_return;
    }
    // The result needs no check, as the ticket was just found current and nothing has been awaited
    // since.
    m_summaries.finish(ticket);
    finishSummary(id, *summary);
    emit summaryFinished(id);
}

// Without a summary the flags are cleared and an earlier summary stays as it was.
void FileTranscriptionCoordinator::finishSummary(const QUuid& id, const std::optional<QString>& summary)
{
    changeFile(id, [&](TranscriptionFile& f) {
        if (summary) {
            f.summary = *summary;
            f.showSummary = true;
        }
        f.isSummarizing = false;
        f.isServerStarting = false;
    });
}

void FileTranscriptionCoordinator::toggleSummary(const QUuid& id)
{
    changeFile(id, [](TranscriptionFile& f) { f.showSummary = !f.showSummary; });
}

void FileTranscriptionCoordinator::cancelSummarization(const QUuid& id)
{
    // Whether a task was running does not matter here: both flags are cleared either way, unlike
    // in cancelTranslation(). The coroutine finds its ticket gone after its wait and emits
    // summaryFinished().
    m_summaries.cancel(id);
    changeFile(id, [](TranscriptionFile& f) {
        f.isSummarizing = false;
        f.isServerStarting = false;
    });
}
