#pragma once

#include "base/CancellationToken.h"
#include "base/Result.h"
#include "summarization/LlamaServerClient.h"
#include "summarization/LlamaServerManager.h"
#include "summarization/SummarizationError.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class LLMModelManager;

// Summarises transcripts with the local language model: prepare() makes the server run the chosen
// catalogue model, summarize() sends the transcript with a prompt in its language and returns the
// streamed answer without the model's reasoning blocks. Both managers must outlive the service.
//
// The caller runs prepare() and summarize() in one task and stops a summary by cancelling the
// token it handed to them. Main thread only.
class SummarizationService final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isModelLoaded READ isModelLoaded NOTIFY isModelLoadedChanged)
    Q_PROPERTY(bool isServerAvailable READ isServerAvailable NOTIFY isServerAvailableChanged)
public:
    SummarizationService(LlamaServerManager& serverManager, LLMModelManager& modelManager, QObject* parent = nullptr);
    SummarizationService(LlamaServerManager& serverManager, LLMModelManager& modelManager,
                         LlamaServerClient::Timing timing, QObject* parent = nullptr);
    ~SummarizationService() override;

    LlamaServerManager& serverManager() const { return m_serverManager; }
    LLMModelManager& modelManager() const { return m_modelManager; }

    // Set by the first successful prepare(); never cleared.
    bool isModelLoaded() const { return m_isModelLoaded; }
    bool isServerAvailable() const { return m_isServerAvailable; }

    // Makes the server run the model with this catalogue id, starting it when needed. Its files
    // are looked for off the main thread first: ModelNotDownloaded names the model that is not all
    // on disk (an id the catalogue lacks: the id), FolderNotAnswering the folder that did not answer.
    QCoro::Task<Result<void, SummarizationError>> prepare(QString modelId, CancellationToken cancel = {});

    // The summary of `text` by the running server. Call prepare() first.
    QCoro::Task<Result<QString, SummarizationError>> summarize(QString text, std::optional<QString> languageCode,
                                                               CancellationToken cancel = {});

    // The system prompt and the user message for a language code ("ru", "es"; anything else
    // gets English).
    static QList<ChatMessage> buildMessages(const QString& text, const std::optional<QString>& languageCode);

    // The answer with every complete "<think>…</think>" block removed, trimmed.
    static QString stripReasoning(const QString& answer);

    // The whole streamed answer of the running server (also what translation asks it, with its
    // own options). ServerUnavailable, with nothing sent, when no server runs or, with `launch`,
    // when the running one is not that launch (see LlamaServerManager::Endpoint).
    QCoro::Task<Result<QString, SummarizationError>> streamChatCompletion(QList<ChatMessage> messages,
                                                                          CancellationToken cancel = {},
                                                                          ChatOptions options = {},
                                                                          std::optional<quint64> launch = {});

signals:
    void isModelLoadedChanged();
    void isServerAvailableChanged();

private:
    void markPrepared();

    LlamaServerClient m_client;
    LlamaServerManager& m_serverManager;
    LLMModelManager& m_modelManager;
    bool m_isModelLoaded = false;
    bool m_isServerAvailable = false;
};
