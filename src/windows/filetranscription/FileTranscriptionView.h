#pragma once

#include "windows/filetranscription/FilePanels.h"

#include <QCoroTask>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class AddFilesTile;
class AppState;
class FileDropZone;
class FileListView;
class FileTranscriptionCoordinator;
class QComboBox;
class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class TextToSpeechService;
class TranscriptionResultView;

// The file-transcription window's content. It owns no queue and no results: it shows the
// coordinator's queue (the drop zone while it is empty, else the add-files tile and the file
// list, with the selected file's result below), the language picker, the remaining time, Export
// All and the run control, and passes every action to the coordinator, the speech service or a
// file panel. Failures of saving, exporting, translating and summarising are shown in an alert.
// Main thread only.
class FileTranscriptionView final : public QWidget {
    Q_OBJECT
public:
    FileTranscriptionView(FileTranscriptionCoordinator& coordinator, AppState& appState, TextToSpeechService& speech,
                          FilePanels panels = FilePanels::standard(), QWidget* parent = nullptr);
    ~FileTranscriptionView() override;

    TranscriptionResultView* resultView() const { return m_resultView; }
    bool exportSuccess() const { return m_exportSuccess; }

    // "talk.final" for talk.final.mp3: only the last extension goes.
    static QString baseName(const QString& fileName);

private:
    void buildLayout();
    QWidget* buildBottomBar();
    void refresh();
    void refreshResultPane();
    // Shares the height between the queue and the result pane.
    void splitQueueAndResult();
    void refreshSpeechState();
    void addFiles(const QList<QUrl>& urls);
    void chooseMediaFiles();
    void saveText(const QUuid& id);
    void exportAudio(const QUuid& id);
    QCoro::Task<> performAudioExport(QString text, std::optional<QString> language, QString destination);
    void exportAll();
    void translate(const QUuid& id);
    void summarize(const QUuid& id);
    void stopSpeech();
    void showAlert(const QString& objectName, const QString& title, const QString& message, std::function<void()> onClose);
    void showActionError();
    void offerLanguageModelDownload();

    FileTranscriptionCoordinator& m_coordinator;
    AppState& m_appState;
    TextToSpeechService& m_speech;
    FilePanels m_panels;
    bool m_exportSuccess = false;
    quint64 m_exportGeneration = 0;

    QStackedWidget* m_content = nullptr;
    FileDropZone* m_dropZone = nullptr;
    QWidget* m_queuePage = nullptr;
    QVBoxLayout* m_queueLayout = nullptr;
    QWidget* m_strip = nullptr;
    AddFilesTile* m_addFiles = nullptr;
    FileListView* m_fileList = nullptr;
    TranscriptionResultView* m_resultView = nullptr;
    QComboBox* m_language = nullptr;
    QLabel* m_autoHint = nullptr;
    QWidget* m_eta = nullptr;
    QLabel* m_etaTitle = nullptr;
    QLabel* m_etaValue = nullptr;
    QToolButton* m_export = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_transcribe = nullptr;
    QWidget* m_downloading = nullptr;
    QProgressBar* m_downloadBar = nullptr;
    QLabel* m_downloadPercent = nullptr;
    QWidget* m_initializing = nullptr;
    QLabel* m_initializingText = nullptr;
    QWidget* m_setupRequired = nullptr;
    QLabel* m_setupIcon = nullptr;
    QLabel* m_setupText = nullptr;
    QPointer<QMessageBox> m_alert;
    QPointer<QMessageBox> m_modelOffer;
};

// The window the application opens as the "fileTranscription" scene.
QWidget* createFileTranscriptionWindow(FileTranscriptionCoordinator& coordinator, AppState& appState, TextToSpeechService& speech);
