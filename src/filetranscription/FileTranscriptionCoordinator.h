#pragma once

#include <QObject>

#include <memory>

class RecognitionModel;
class SummarizationService;
class TranscriptionHistoryManager;
class WhisperEngine;

// Drives the queue of media files to transcribe, on a recognition engine of its own (a sibling of
// the loaded model's), adding results to the history and summarising them on request. Main thread
// only; every reference given to the constructor must outlive it.
class FileTranscriptionCoordinator final : public QObject {
    Q_OBJECT
public:
    FileTranscriptionCoordinator(RecognitionModel& recognitionModel, TranscriptionHistoryManager& historyManager,
                                 SummarizationService& summarizationService, QObject* parent = nullptr);
    ~FileTranscriptionCoordinator() override;

    // The engine files are recognised with: made on the loaded model at the first call after the
    // model is loaded, then kept; null while no model is loaded (or no engine could be made).
    WhisperEngine* whisperEngine();

    TranscriptionHistoryManager& historyManager() const { return m_historyManager; }
    SummarizationService& summarizationService() const { return m_summarizationService; }

private:
    RecognitionModel& m_recognitionModel;
    TranscriptionHistoryManager& m_historyManager;
    SummarizationService& m_summarizationService;
    std::shared_ptr<WhisperEngine> m_whisperEngine;
};
