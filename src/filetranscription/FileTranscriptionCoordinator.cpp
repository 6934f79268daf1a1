#include "filetranscription/FileTranscriptionCoordinator.h"

#include "dictation/WhisperEngine.h"

FileTranscriptionCoordinator::FileTranscriptionCoordinator(QObject* parent) : QObject(parent) {}

FileTranscriptionCoordinator::~FileTranscriptionCoordinator() = default;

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
