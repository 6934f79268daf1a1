#pragma once

#include "summarization/LlamaServerManager.h"

#include <QObject>
#include <QPointer>

class LLMModelManager;

// Summarises transcripts through the local language-model server. This slice holds the wiring the
// application sets right after creating it; while either manager is missing no summary can start.
class SummarizationService final : public QObject {
    Q_OBJECT
public:
    explicit SummarizationService(QObject* parent = nullptr);

    void setServerManager(LlamaServerManager* manager) { m_serverManager = manager; }
    void setModelManager(LLMModelManager* manager) { m_modelManager = manager; }
    LlamaServerManager* serverManager() const { return m_serverManager; }
    LLMModelManager* modelManager() const { return m_modelManager; }

private:
    QPointer<LlamaServerManager> m_serverManager;
    LLMModelManager* m_modelManager = nullptr;  // owned by the application object
};
