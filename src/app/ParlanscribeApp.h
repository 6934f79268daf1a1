#pragma once

#include "app/AppCoordinator.h"
#include "app/AppDelegate.h"
#include "app/MenuBarExtra.h"
#include "app/MenuBarView.h"
#include "app/UpdateManager.h"
#include "app/UserNotifier.h"
#include "filetranscription/FileTranscriptionCoordinator.h"
#include "model/AppState.h"
#include "model/TranscriptionHistoryManager.h"
#include "speech/TextToSpeechService.h"
#include "summarization/LLMDownloadHandlers.h"
#include "summarization/LLMModelManager.h"
#include "summarization/LlamaServerManager.h"
#include "summarization/SummarizationService.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

class QWidget;

// The application object: creates the long-lived models and services, puts the menu in the tray,
// builds the dictation coordinator and runs its set-up, shows and hides the floating panel as
// dictation goes, forwards the panel's buttons, and gives file transcription an engine of its
// own once a model is loaded. Main thread only; lives as long as the process.
class ParlanscribeApp final : public QObject {
    Q_OBJECT
public:
    // Builds a tool window on first open; windows are found again by their scene id.
    using WindowFactory = std::function<QWidget*()>;

    explicit ParlanscribeApp(QObject* parent = nullptr);
    ~ParlanscribeApp() override;

    // Shows the menu and starts the dictation set-up; called once the event loop runs.
    void launch();

    AppState& appState() { return m_appState; }
    TranscriptionHistoryManager& historyManager() { return m_historyManager; }
    AppCoordinator* coordinator() const { return m_coordinator.get(); }
    AppDelegate& appDelegate() { return m_appDelegate; }
    FileTranscriptionCoordinator& fileTranscriptionCoordinator() { return m_fileTranscriptionCoordinator; }
    MenuBarExtra* menuBarExtra() const { return m_menuBarExtra.get(); }
    // Where failures the user must learn about are told (a desktop notification, else the tray or
    // the launcher window); exists from launch() on.
    UserNotifier* notifier() const { return m_notifier.get(); }
    TextToSpeechService& speech() { return m_speech; }
    LlamaServerManager& llamaServerManager() { return m_llamaServerManager; }
    // The settings window's download, cancel and delete actions for the summarisation model.
    LLMDownloadHandlers& llmDownloads() { return m_llmDownloads; }
    UpdateManager& updateManager() { return m_updateManager; }

    // Scenes of later features register here ("history", "dictionary", "textToSpeech",
    // "fileTranscription", "settings").
    void registerWindow(const QString& sceneId, WindowFactory factory);

    void toggleRecording();
    // Loads the recognition model again after a failed load (the menu's retry entry).
    void retryModelDownload();
    // Another start of the application found this one running: show the menu or the launcher.
    void bringForward();
    void openWindowAndBringToFront(const QString& sceneId);
    void openFileTranscription();
    void quit();

signals:
    // The start-up task has finished its work (set-up done, or onboarding opened).
    void setupFinished();

private:
    QCoro::Task<> setupCoordinator();
    // File transcription's own engine on the loaded model; null while none is loaded.
    std::shared_ptr<WhisperEngine> makeFileTranscriptionEngine();
    void notifyHotkeyUnavailable(HotkeyError error);
    void notifyPasteFailed(PasteError error);
    void notifySettingsKeptAside();
    void notifySaveFailed(const QString& fileName);
    void updatePanelVisibility(bool active);
    void hidePanelWhenIdle();
    void onStatusChanged();
    void showPanel();
    void stopFromPanel(const QPointer<AppCoordinator>& coordinator);
    void insertFromPanel();
    void cancelFromPanel(const QPointer<AppCoordinator>& coordinator);
    void skipFromPanel(const QPointer<AppCoordinator>& coordinator);

    // Member order matters: the coordinator and the views go before the state they read.
    AppState m_appState;
    TranscriptionHistoryManager m_historyManager;
    TextToSpeechService m_speech;
    LlamaServerManager m_llamaServerManager;
    LLMModelManager m_llmModelManager;
    LLMDownloadHandlers m_llmDownloads;
    SummarizationService m_summarizationService;
    FileTranscriptionCoordinator m_fileTranscriptionCoordinator;  // after everything it is given
    UpdateManager m_updateManager;
    AppDelegate m_appDelegate;
    std::unique_ptr<MenuBarView> m_menuBarView;
    std::unique_ptr<MenuBarExtra> m_menuBarExtra;
    std::unique_ptr<UserNotifier> m_notifier;  // after the menu extra, its fallback
    std::unique_ptr<AppCoordinator> m_coordinator;
    std::map<QString, WindowFactory> m_windowFactories;
    std::map<QString, QPointer<QWidget>> m_windows;
    bool m_wasActive = false;
    bool m_launched = false;
};
