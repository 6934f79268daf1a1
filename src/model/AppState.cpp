#include "model/AppState.h"

#include <QThread>

AppState::AppState(QObject* parent) : QObject(parent), m_settings(UserSettings::load(&m_settingsLoadReport)) {}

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

void AppState::setLastError(const std::optional<AppError>& error)
{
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

void AppState::setSettings(const UserSettings& settings)
{
    store(m_settings, settings, &AppState::settingsChanged);
}

void AppState::updateSettings(const std::function<void(UserSettings&)>& change)
{
    Q_ASSERT(QThread::currentThread() == thread());
    change(m_settings);
    emit settingsChanged();
}

void AppState::changeSettings(const std::function<void(UserSettings&)>& edit)
{
    updateSettings(edit);
    (void)saveSettings();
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

Result<void, QString> AppState::saveSettings()
{
    Result<void, QString> saved = m_settings.save();
    if (!saved) emit saveFailed(QStringLiteral("settings.json"));
    return saved;
}
