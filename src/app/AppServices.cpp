#include "app/AppServices.h"

#include "speech/Qwen3ModelAdapter.h"

#include <QCoreApplication>

AppServices::AppServices()
    : m_desktopSession(createDesktopSession()),
      m_updateManager(UpdateManager::configuredFeedUrl(), QCoreApplication::applicationVersion()),
      m_speech(qwen3ModelLoader()),
      m_llmDownloads(m_appState, m_llmModelManager, m_llamaServerManager),
      m_summarizationService(m_llamaServerManager, m_llmModelManager),
      m_coordinator(m_appState, m_historyManager, m_speech, m_recognitionModel, *m_desktopSession),
      m_fileTranscriptionCoordinator(m_recognitionModel, m_historyManager, m_summarizationService)
{
}

AppServices::~AppServices() = default;
