#include "app/AppServices.h"

#include "base/L10n.h"
#include "speech/Qwen3ModelAdapter.h"

#include <QCoreApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAppServices, "com.parlanscribe.AppServices")

namespace {
// File transcription recognises on a sibling engine of the loaded model: its own state, the same
// weights. Null while no model is loaded.
FileTranscriptionCoordinator::EngineSource siblingEngines(const RecognitionModel& model)
{
    return [&model]() -> std::shared_ptr<WhisperEngine> {
        if (!model.isLoaded()) return nullptr;
        auto engine = model.sibling();
        if (engine) return *engine;
        qCCritical(lcAppServices).noquote() << "No engine for file transcription:" << L10n::logText(engine.error());
        return nullptr;
    };
}
}  // namespace

AppServices::AppServices(StoredData stored)
    : m_desktopSession(createDesktopSession()),
      m_appState(std::move(stored.settings), std::move(stored.settingsReport)),
      m_historyManager(std::move(stored.history)),
      m_updateManager(UpdateManager::configuredFeedUrl(), QCoreApplication::applicationVersion()),
      m_speech(qwen3ModelLoader()),
      m_llmDownloads(m_appState, m_llmModelManager, m_llamaServerManager),
      m_summarizationService(m_llamaServerManager, m_llmModelManager),
      m_coordinator(m_appState, m_historyManager, m_speech, m_recognitionModel, *m_desktopSession),
      m_fileTranscriptionCoordinator(m_appState, siblingEngines(m_recognitionModel), m_historyManager,
                                     m_summarizationService, m_speech, m_llmDownloads)
{
}

AppServices::~AppServices() = default;
