/*
 * Holds the application's observable values and saves the settings in the background. The plain
 * setters pass through store(), which assigns and then notifies on a difference, while
 * updateSettings() edits the live settings directly. saveSettings() hands a copy to the writer and
 * leaves a coroutine waiting for the outcome, which reports a failure by signal. The newest
 * submission stands for all the saves before it, both for savesSettled() and for the bounded wait
 * in the destructor.
 */
#include "model/AppState.h"

#include "model/StoredFile.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>

Q_LOGGING_CATEGORY(lcAppState, "com.parlanscribe.AppState")

AppState::AppState(QObject* parent) : QObject(parent), m_settings(UserSettings::load(&m_settingsLoadReport)) {}

AppState::AppState(UserSettings settings, UserSettings::LoadReport loadReport, QObject* parent)
    : QObject(parent), m_settingsLoadReport(std::move(loadReport)), m_settings(std::move(settings))
{
}

AppState::~AppState()
{
    // Returns at once when nothing was ever saved; otherwise blocks until the newest save settles
    // or the time is up.
    if (!m_lastSave || m_lastSave->waitSettled(kWriterStopWait)) return;
    // A folder that stopped answering: the save is left to its thread, never waited for.
    m_lastSave->giveUp();
    qCWarning(lcAppState) << "The data folder did not answer in time; not written: settings.json";
}

// The comparison has to come before the assignment, after which both sides would be equal. The
// signal comes last, so a directly connected slot that calls the getter already sees the new
// value. Setting 0.5 twice notifies once, but NaN never equals itself, so storing it notifies each
// time.
template <typename T>
void AppState::store(T& field, const T& value, void (AppState::*changed)())
{
    Q_ASSERT(QThread::currentThread() == thread());
    const bool same = field == value;
    field = value;
    if (!same) emit(this->*changed)();
}

void AppState::setPipelineStatus(const PipelineStatus& status)
{
    store(m_pipelineStatus, status, &AppState::pipelineStatusChanged);
}

void AppState::setCurrentTranscription(const QString& text)
{
    store(m_currentTranscription, text, &AppState::currentTranscriptionChanged);
}

void AppState::setConfirmedText(const QString& text)
{
    store(m_confirmedText, text, &AppState::confirmedTextChanged);
}

void AppState::setPendingText(const QString& text)
{
    store(m_pendingText, text, &AppState::pendingTextChanged);
}

void AppState::setAudioLevel(float level)
{
    store(m_audioLevel, level, &AppState::audioLevelChanged);
}

void AppState::setRetranscriptionProgress(double progress)
{
    store(m_retranscriptionProgress, progress, &AppState::retranscriptionProgressChanged);
}

void AppState::setKeptRecognitionProgress(const std::optional<double>& progress)
{
    // No value and 0.0 are different here, so going from none to a start at zero notifies.
    store(m_keptRecognitionProgress, progress, &AppState::keptRecognitionProgressChanged);
}

void AppState::setLastError(const std::optional<AppError>& error)
{
    // Two failed pastes with different reason keys count as different errors and notify;
    // std::nullopt clears the error.
    store(m_lastError, error, &AppState::lastErrorChanged);
}

void AppState::setModelLoaded(bool loaded)
{
    store(m_isModelLoaded, loaded, &AppState::isModelLoadedChanged);
}

void AppState::setModelDownloadProgress(double progress)
{
    store(m_modelDownloadProgress, progress, &AppState::modelDownloadProgressChanged);
}

void AppState::setModelDownloading(bool downloading)
{
    store(m_isModelDownloading, downloading, &AppState::isModelDownloadingChanged);
}

void AppState::setModelFileState(ModelFileState state)
{
    store(m_modelFileState, state, &AppState::modelFileStateChanged);
}

void AppState::setSettings(const UserSettings& settings)
{
    store(m_settings, settings, &AppState::settingsChanged);
}

void AppState::updateSettings(const std::function<void(UserSettings&)>& change)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // The callback works on the live record, so its edits are in force before the signal goes out.
    change(m_settings);
    emit settingsChanged();
}

void AppState::changeSettings(const std::function<void(UserSettings&)>& edit)
{
    // The edit goes first because saveSettings() copies the settings as they stand. Changes made
    // by slots connected directly to settingsChanged are in that copy too.
    updateSettings(edit);
    saveSettings();
}

void AppState::setLLMDownloadProgress(double progress)
{
    store(m_llmDownloadProgress, progress, &AppState::llmDownloadProgressChanged);
}

void AppState::setLLMDownloading(bool downloading)
{
    store(m_isLLMDownloading, downloading, &AppState::isLLMDownloadingChanged);
}

void AppState::setLLMDownloaded(bool downloaded)
{
    store(m_isLLMDownloaded, downloaded, &AppState::isLLMDownloadedChanged);
}

void AppState::setLLMDownloadError(const std::optional<QString>& error)
{
    store(m_llmDownloadError, error, &AppState::llmDownloadErrorChanged);
}

void AppState::setDownloadedLLMModelIds(const QSet<QString>& ids)
{
    store(m_downloadedLLMModelIds, ids, &AppState::downloadedLLMModelIdsChanged);
}

void AppState::setSelectedSettingsTab(SettingsTab tab)
{
    store(m_selectedSettingsTab, tab, &AppState::selectedSettingsTabChanged);
}

void AppState::saveSettings()
{
    Q_ASSERT(QThread::currentThread() == thread());
    // Each save writes the whole record, a copy of it as it is now.
    const auto submission = m_writer.submit([settings = m_settings] { return settings.save(); });
    // Replaced on each save; the coroutine below holds its own copy of the submission and still
    // reports on this one after a later save takes its place.
    m_lastSave = submission;
    // UserSettings::save() logs why a save failed; the user is told from here, from the event
    // loop (never inside the settle, which a give-up at the end makes on this thread).
    [](QPointer<AppState> self, AbandonableExecutor::Submission<Result<void, QString>> save) -> QCoro::Task<> {
        // The object pointer and the submission are parameters, not captures: a coroutine keeps
        // its parameters across the wait, while the captures would go with the temporary lambda.
        co_await save.settled();
        const std::optional<Result<void, QString>> written = save.take();
        // The AppState may be gone by now, which clears the QPointer. A submission that yields no
        // result emits nothing; only a result holding an error does.
        if (self && written && !*written) emit self->saveFailed(QStringLiteral("settings.json"), StoredFile::reasonOf(written->error()));
    }(QPointer(this), submission);
}

bool AppState::savesSettled() const
{
    // Only looks and never blocks; true as well before the first save.
    return !m_lastSave || m_lastSave->settled().isFinished();
}
