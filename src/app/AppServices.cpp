#include "app/AppServices.h"

#include "speech/Qwen3ModelAdapter.h"

#include <QCoreApplication>

namespace {
// File transcription recognises on a sibling engine of the loaded model: its own state, the same
// weights, made by the load beside the model. Null while no model is loaded.
FileTranscriptionCoordinator::EngineSource siblingEngines(const RecognitionModel& model)
{
    return [&model] { return model.sibling(); };
}
}  // namespace

AppServices::AppServices(StoredData stored, AppCoordinator::Managers managers)
    : m_desktopSession(createDesktopSession()),
      m_appState(std::move(stored.settings), std::move(stored.settingsReport)),
      m_historyManager(std::move(stored.history)),
      m_updateManager(UpdateManager::configuredFeedUrl(), QCoreApplication::applicationVersion()),
      m_speech(qwen3ModelLoader()),
      m_llmDownloads(m_appState, m_llmModelManager, m_llamaServerManager),
      m_summarizationService(m_llamaServerManager, m_llmModelManager),
      m_recognitionModel(RecognitionModel::Sibling::Kept),
      m_coordinator(m_appState, m_historyManager, m_speech, m_recognitionModel, *m_desktopSession, std::move(managers)),
      m_fileTranscriptionCoordinator(m_appState, siblingEngines(m_recognitionModel), m_historyManager,
                                     m_summarizationService, m_speech, m_llmDownloads)
{
}

AppServices::~AppServices() = default;
