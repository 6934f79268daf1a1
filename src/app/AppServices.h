#pragma once

#include "app/AppCoordinator.h"
#include "dictation/RecognitionModel.h"
#include "dictation/UpdateManager.h"
#include "filetranscription/FileTranscriptionCoordinator.h"
#include "model/AppState.h"
#include "model/TranscriptionHistoryManager.h"
#include "platform/session/DesktopSession.h"
#include "speech/TextToSpeechService.h"
#include "summarization/LLMDownloadHandlers.h"
#include "summarization/LLMModelManager.h"
#include "summarization/LlamaServerManager.h"
#include "summarization/SummarizationService.h"

#include <memory>

// What lives as long as the process, built in layer order: the desktop session, the data model,
// the services, then the coordinators that use them. Each takes what it uses in its constructor,
// so nothing is wired afterwards; the members are declared in that order, and destruction runs
// backwards, so every object goes before whatever it holds a reference to. Needs the
// QApplication. Main thread only.
class AppServices final {
public:
    // What the start read from the data folder, off the main thread, for the stores.
    struct StoredData {
        UserSettings settings;
        UserSettings::LoadReport settingsReport;
        TranscriptionHistoryManager::Loaded history;
    };
    // `managers`: the dictation coordinator's pieces (AppCoordinator::Managers), the desktop
    // session's where left null.
    explicit AppServices(StoredData stored, AppCoordinator::Managers managers = {});
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    const DesktopSession& desktopSession() const { return *m_desktopSession; }
    AppState& appState() { return m_appState; }
    TranscriptionHistoryManager& historyManager() { return m_historyManager; }
    UpdateManager& updateManager() { return m_updateManager; }
    TextToSpeechService& speech() { return m_speech; }
    LlamaServerManager& llamaServerManager() { return m_llamaServerManager; }
    LLMModelManager& llmModelManager() { return m_llmModelManager; }
    // The settings window's download, cancel and delete actions for the summarisation model.
    LLMDownloadHandlers& llmDownloads() { return m_llmDownloads; }
    SummarizationService& summarizationService() { return m_summarizationService; }
    RecognitionModel& recognitionModel() { return m_recognitionModel; }
    // The dictation coordinator.
    AppCoordinator& coordinator() { return m_coordinator; }
    FileTranscriptionCoordinator& fileTranscriptionCoordinator() { return m_fileTranscriptionCoordinator; }

private:
    // platform
    std::unique_ptr<DesktopSession> m_desktopSession;
    // data model
    AppState m_appState;
    TranscriptionHistoryManager m_historyManager;
    // services
    UpdateManager m_updateManager;
    TextToSpeechService m_speech;
    LlamaServerManager m_llamaServerManager;
    LLMModelManager m_llmModelManager;
    LLMDownloadHandlers m_llmDownloads;
    SummarizationService m_summarizationService;
    RecognitionModel m_recognitionModel;
    // coordinators
    AppCoordinator m_coordinator;
    FileTranscriptionCoordinator m_fileTranscriptionCoordinator;
};
