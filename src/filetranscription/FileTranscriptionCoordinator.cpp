#include "filetranscription/FileTranscriptionCoordinator.h"

#include "dictation/WhisperEngine.h"

FileTranscriptionCoordinator::FileTranscriptionCoordinator(QObject* parent) : QObject(parent) {}

FileTranscriptionCoordinator::~FileTranscriptionCoordinator()
{
    // A file's recognition task may hold the engine longer than we do: end its work here, so no
    // recognition still computes while the application goes away.
    if (m_whisperEngine) {
        m_whisperEngine->abort();
        m_whisperEngine->waitUntilIdle();
    }
}

void FileTranscriptionCoordinator::setWhisperEngine(std::shared_ptr<WhisperEngine> engine)
{
    m_whisperEngine = std::move(engine);
    emit whisperEngineChanged();
}

void FileTranscriptionCoordinator::setHistoryManager(TranscriptionHistoryManager* manager)
{
    m_historyManager = manager;
    emit historyManagerChanged();
}

void FileTranscriptionCoordinator::setSummarizationService(SummarizationService* service)
{
    m_summarizationService = service;
    emit summarizationServiceChanged();
}
