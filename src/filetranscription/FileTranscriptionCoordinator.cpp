#include "filetranscription/FileTranscriptionCoordinator.h"

#include "dictation/RecognitionModel.h"
#include "dictation/WhisperEngine.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFileTranscriptionCoordinator, "com.parlanscribe.FileTranscriptionCoordinator")

FileTranscriptionCoordinator::FileTranscriptionCoordinator(RecognitionModel& recognitionModel,
                                                           TranscriptionHistoryManager& historyManager,
                                                           SummarizationService& summarizationService, QObject* parent)
    : QObject(parent), m_recognitionModel(recognitionModel), m_historyManager(historyManager),
      m_summarizationService(summarizationService)
{
}

FileTranscriptionCoordinator::~FileTranscriptionCoordinator()
{
    // A file's recognition task may hold the engine longer than we do: end its work here, so no
    // recognition still computes while the application goes away.
    if (m_whisperEngine) {
        m_whisperEngine->abort();
        m_whisperEngine->waitUntilIdle();
    }
}

WhisperEngine* FileTranscriptionCoordinator::whisperEngine()
{
    if (m_whisperEngine || !m_recognitionModel.isLoaded()) return m_whisperEngine.get();
    // A sibling engine shares the loaded weights: file transcription and dictation recognise
    // independently without holding the model twice.
    auto engine = m_recognitionModel.sibling();
    if (!engine) {
        qCCritical(lcFileTranscriptionCoordinator).noquote() << "WhisperEngine init failed:" << engine.error().errorDescription();
        return nullptr;
    }
    m_whisperEngine = *engine;
    qCInfo(lcFileTranscriptionCoordinator) << "WhisperEngine for file transcription set successfully";
    return m_whisperEngine.get();
}
