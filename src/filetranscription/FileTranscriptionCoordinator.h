#pragma once

#include "model/TranscriptionHistoryManager.h"
#include "summarization/SummarizationService.h"

#include <QObject>
#include <QPointer>

#include <memory>

class WhisperEngine;

// Drives the queue of media files to transcribe. This slice holds what the application wires into
// it once a recognition model is loaded: its own recognition engine, the history store and the
// summariser, each set once, in that order.
class FileTranscriptionCoordinator final : public QObject {
    Q_OBJECT
public:
    explicit FileTranscriptionCoordinator(QObject* parent = nullptr);
    ~FileTranscriptionCoordinator() override;

    WhisperEngine* whisperEngine() const { return m_whisperEngine.get(); }
    void setWhisperEngine(std::shared_ptr<WhisperEngine> engine);

    TranscriptionHistoryManager* historyManager() const { return m_historyManager; }
    void setHistoryManager(TranscriptionHistoryManager* manager);

    SummarizationService* summarizationService() const { return m_summarizationService; }
    void setSummarizationService(SummarizationService* service);

signals:
    void whisperEngineChanged();
    void historyManagerChanged();
    void summarizationServiceChanged();

private:
    std::shared_ptr<WhisperEngine> m_whisperEngine;
    QPointer<TranscriptionHistoryManager> m_historyManager;
    QPointer<SummarizationService> m_summarizationService;
};
