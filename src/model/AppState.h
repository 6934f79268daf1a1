#pragma once

#include "model/AppError.h"
#include "model/ModelFileState.h"
#include "model/PipelineStatus.h"
#include "model/SettingsTab.h"
#include "model/UserSettings.h"
#include "base/AbandonableExecutor.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// The single observable model of the running application. Main thread only: every read, write,
// creation and teardown happens there; workers hand results over first.
//
// Each setter stores the value and emits the field's change signal only when the value differs by
// its type's equality (an equal value is still stored). updateSettings() changes members of
// `settings` in place and always notifies. A user's change goes through changeSettings(), which
// also saves; the other setters never save by themselves.
class AppState final : public QObject {
    Q_OBJECT
    Q_PROPERTY(PipelineStatus pipelineStatus READ pipelineStatus WRITE setPipelineStatus NOTIFY pipelineStatusChanged)
    Q_PROPERTY(QString currentTranscription READ currentTranscription WRITE setCurrentTranscription NOTIFY currentTranscriptionChanged)
    Q_PROPERTY(QString confirmedText READ confirmedText WRITE setConfirmedText NOTIFY confirmedTextChanged)
    Q_PROPERTY(QString pendingText READ pendingText WRITE setPendingText NOTIFY pendingTextChanged)
    Q_PROPERTY(float audioLevel READ audioLevel WRITE setAudioLevel NOTIFY audioLevelChanged)
    Q_PROPERTY(double retranscriptionProgress READ retranscriptionProgress WRITE setRetranscriptionProgress NOTIFY retranscriptionProgressChanged)
    Q_PROPERTY(std::optional<double> keptRecognitionProgress READ keptRecognitionProgress WRITE setKeptRecognitionProgress NOTIFY keptRecognitionProgressChanged)
    Q_PROPERTY(std::optional<AppError> lastError READ lastError WRITE setLastError NOTIFY lastErrorChanged)
    Q_PROPERTY(bool isModelLoaded READ isModelLoaded WRITE setModelLoaded NOTIFY isModelLoadedChanged)
    Q_PROPERTY(double modelDownloadProgress READ modelDownloadProgress WRITE setModelDownloadProgress NOTIFY modelDownloadProgressChanged)
    Q_PROPERTY(bool isModelDownloading READ isModelDownloading WRITE setModelDownloading NOTIFY isModelDownloadingChanged)
    Q_PROPERTY(ModelFileState modelFileState READ modelFileState WRITE setModelFileState NOTIFY modelFileStateChanged)
    Q_PROPERTY(UserSettings settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(double llmDownloadProgress READ llmDownloadProgress WRITE setLLMDownloadProgress NOTIFY llmDownloadProgressChanged)
    Q_PROPERTY(bool isLLMDownloading READ isLLMDownloading WRITE setLLMDownloading NOTIFY isLLMDownloadingChanged)
    Q_PROPERTY(bool isLLMDownloaded READ isLLMDownloaded WRITE setLLMDownloaded NOTIFY isLLMDownloadedChanged)
    Q_PROPERTY(std::optional<QString> llmDownloadError READ llmDownloadError WRITE setLLMDownloadError NOTIFY llmDownloadErrorChanged)
    Q_PROPERTY(QSet<QString> downloadedLLMModelIds READ downloadedLLMModelIds WRITE setDownloadedLLMModelIds NOTIFY downloadedLLMModelIdsChanged)
    Q_PROPERTY(SettingsTab selectedSettingsTab READ selectedSettingsTab WRITE setSelectedSettingsTab NOTIFY selectedSettingsTabChanged)
    Q_PROPERTY(bool isActive READ isActive NOTIFY pipelineStatusChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY pipelineStatusChanged)

public:
    // Initial values everywhere, and the settings from UserSettings::load() (defaults when the file
    // is missing or bad). Never fails.
    explicit AppState(QObject* parent = nullptr);
    // The same with settings loaded before (the start loads them off the main thread), and what
    // their load found.
    AppState(UserSettings settings, UserSettings::LoadReport loadReport, QObject* parent = nullptr);
    // Waits for the settings' saves still under way, at most kWriterStopWait; one that has not
    // reached the disk by then is left to the writer's thread and named in the log as not written.
    ~AppState() override;
    // How long the end waits for a save on its way to the disk: a folder that stops answering (a
    // dead network share) is left to the writer's thread after that.
    static constexpr std::chrono::seconds kWriterStopWait{2};

    const PipelineStatus& pipelineStatus() const { return m_pipelineStatus; }
    const QString& currentTranscription() const { return m_currentTranscription; }
    const QString& confirmedText() const { return m_confirmedText; }
    const QString& pendingText() const { return m_pendingText; }
    float audioLevel() const { return m_audioLevel; }
    // The final pass's fraction done (0…1), or kProgressUnknown while the end of a dictation goes
    // on with no measure of how far it is.
    double retranscriptionProgress() const { return m_retranscriptionProgress; }
    static constexpr double kProgressUnknown = -1;
    // While a dictation kept from an earlier run is being recognised (between the user's own
    // dictations, which it gives way to): its fraction done (0…1), or kProgressUnknown before
    // there is a measure; none when no such recognition is under way.
    const std::optional<double>& keptRecognitionProgress() const { return m_keptRecognitionProgress; }
    const std::optional<AppError>& lastError() const { return m_lastError; }
    bool isModelLoaded() const { return m_isModelLoaded; }
    double modelDownloadProgress() const { return m_modelDownloadProgress; }
    // The recognition model's download is under way, from before its first byte to its end: the
    // progress above is its fraction then.
    bool isModelDownloading() const { return m_isModelDownloading; }
    // What the data folder holds under the recognition model's name, and so whether loading it
    // downloads (the first-run guide looks).
    ModelFileState modelFileState() const { return m_modelFileState; }
    // What start-up found wrong with the settings file (the copy kept aside, the fields that took
    // their defaults); empty when it read whole. Not observable: it never changes.
    const UserSettings::LoadReport& settingsLoadReport() const { return m_settingsLoadReport; }
    const UserSettings& settings() const { return m_settings; }
    double llmDownloadProgress() const { return m_llmDownloadProgress; }
    bool isLLMDownloading() const { return m_isLLMDownloading; }
    bool isLLMDownloaded() const { return m_isLLMDownloaded; }
    const std::optional<QString>& llmDownloadError() const { return m_llmDownloadError; }
    const QSet<QString>& downloadedLLMModelIds() const { return m_downloadedLLMModelIds; }
    SettingsTab selectedSettingsTab() const { return m_selectedSettingsTab; }

    // Recording, transcribing or retranscribing; follows pipelineStatusChanged.
    bool isActive() const { return m_pipelineStatus.isActive(); }
    // The status line; follows pipelineStatusChanged.
    QString statusText() const { return m_pipelineStatus.statusText(); }

    void setPipelineStatus(const PipelineStatus& status);
    void setCurrentTranscription(const QString& text);
    void setConfirmedText(const QString& text);
    void setPendingText(const QString& text);
    void setAudioLevel(float level);
    void setRetranscriptionProgress(double progress);
    void setKeptRecognitionProgress(const std::optional<double>& progress);
    void setLastError(const std::optional<AppError>& error);
    void setModelLoaded(bool loaded);
    void setModelDownloadProgress(double progress);
    void setModelDownloading(bool downloading);
    void setModelFileState(ModelFileState state);
    void setSettings(const UserSettings& settings);
    // Changes members of the live settings in place; always emits settingsChanged, even when
    // nothing changed.
    void updateSettings(const std::function<void(UserSettings&)>& change);
    // updateSettings(edit), then saveSettings(). A failed save is told through saveFailed; the
    // changed settings stay in force for this run either way.
    void changeSettings(const std::function<void(UserSettings&)>& edit);
    void setLLMDownloadProgress(double progress);
    void setLLMDownloading(bool downloading);
    void setLLMDownloaded(bool downloaded);
    void setLLMDownloadError(const std::optional<QString>& error);
    void setDownloadedLLMModelIds(const QSet<QString>& ids);
    void setSelectedSettingsTab(SettingsTab tab);

    // Writes the live settings to "settings.json" on the settings' own writer thread, after the
    // saves before it: the GUI thread never waits for the data folder's file system, which on a
    // share that stops answering would freeze the application for good. A failure keeps the
    // previous file, is logged and emits saveFailed("settings.json", why) here once the writer knows;
    // the settings in memory stay in force.
    void saveSettings();
    // Whether every save begun has reached the disk or failed.
    bool savesSettled() const;

signals:
    // A save of one of the application's files failed; carries its name ("settings.json") and the
    // system's reason.
    void saveFailed(const QString& fileName, const QString& reason);

    void pipelineStatusChanged();
    void currentTranscriptionChanged();
    void confirmedTextChanged();
    void pendingTextChanged();
    void audioLevelChanged();
    void retranscriptionProgressChanged();
    void keptRecognitionProgressChanged();
    void lastErrorChanged();
    void isModelLoadedChanged();
    void modelDownloadProgressChanged();
    void isModelDownloadingChanged();
    void modelFileStateChanged();
    void settingsChanged();
    void llmDownloadProgressChanged();
    void isLLMDownloadingChanged();
    void isLLMDownloadedChanged();
    void llmDownloadErrorChanged();
    void downloadedLLMModelIdsChanged();
    void selectedSettingsTabChanged();

private:
    template <typename T>
    void store(T& field, const T& value, void (AppState::*changed)());

    PipelineStatus m_pipelineStatus;
    QString m_currentTranscription;
    QString m_confirmedText;
    QString m_pendingText;
    float m_audioLevel = 0.0f;
    double m_retranscriptionProgress = 0.0;
    std::optional<double> m_keptRecognitionProgress;
    std::optional<AppError> m_lastError;
    bool m_isModelLoaded = false;
    double m_modelDownloadProgress = 0.0;
    bool m_isModelDownloading = false;
    ModelFileState m_modelFileState = ModelFileState::Missing;
    // Before m_settings: loading the settings writes it.
    UserSettings::LoadReport m_settingsLoadReport;
    UserSettings m_settings;
    double m_llmDownloadProgress = 0.0;
    bool m_isLLMDownloading = false;
    bool m_isLLMDownloaded = false;
    std::optional<QString> m_llmDownloadError;
    QSet<QString> m_downloadedLLMModelIds;
    SettingsTab m_selectedSettingsTab = SettingsTab::General;
    // The end has already waited for the saves: what still runs then is stuck.
    AbandonableExecutor m_writer{std::chrono::milliseconds(0)};
    std::optional<AbandonableExecutor::Submission<Result<void, QString>>> m_lastSave;  // in order: once it settles, all have
};
