#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class AppState;
class QCheckBox;
class QComboBox;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QSlider;
class QStackedWidget;
struct LLMModelInfo;
namespace SettingsStyle {
class ToneLabel;
}

// The second settings tab: the recognition model, language, voice-activity sensitivity and final
// re-transcription; the summarisation model with its download, cancel and delete controls; the
// translation target. Each control writes its one settings field and saves the settings file; the
// model buttons only call the actions they were given and show the download state AppState keeps.
// Main thread only.
class TranscriptionSettingsTab final : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onDownloadLLMModel;
        std::function<void()> onCancelLLMDownload;
        std::function<void()> onDeleteLLMModel;
    };

    // `modelInUse` is the recognition model this run loaded (the settings' choice at start): the
    // restart note shows while the choice differs from it.
    TranscriptionSettingsTab(AppState& appState, Actions actions, QString modelInUse, QWidget* parent = nullptr);

    // "Qwen 3 4B (2.7 GB)": the model's name and total size, counted in powers of 1000.
    static QString llmModelText(const LLMModelInfo& model);
    // "50%": the sensitivity as a whole percentage.
    static QString vadValueText(double sensitivity);

    void setLLMModelId(const QString& id);

private:
    void change(const std::function<void(struct UserSettings&)>& edit);
    void refresh();
    void refreshLLMModels();
    void refreshDownload();
    void confirmLLMModelDeletion();

    AppState& m_appState;
    Actions m_actions;
    QString m_modelInUse;

    QComboBox* m_model = nullptr;
    SettingsStyle::ToneLabel* m_restartNote = nullptr;
    QComboBox* m_language = nullptr;
    QLabel* m_vadValue = nullptr;
    QSlider* m_vad = nullptr;
    QCheckBox* m_retranscription = nullptr;
    QComboBox* m_llmModel = nullptr;
    QStackedWidget* m_downloadRow = nullptr;
    QWidget* m_downloadingPage = nullptr;
    QWidget* m_downloadedPage = nullptr;
    QWidget* m_notDownloadedPage = nullptr;
    QProgressBar* m_downloadProgress = nullptr;
    QLabel* m_downloadPercent = nullptr;
    SettingsStyle::ToneLabel* m_downloadError = nullptr;
    QComboBox* m_translationTarget = nullptr;
    QPointer<QMessageBox> m_deleteConfirmation;
};
