/*
 * Prepares a local language model server and asks it for summaries. prepare() finds the model's
 * file and has the server manager start it; summarize() then builds the messages, streams the chat
 * completion and strips the model's reasoning from the answer. A summary needs a running server,
 * so prepare() has to succeed first. Failures from the model lookup, the server and the client are
 * all mapped to SummarizationError, with cancellation as a kind of its own.
 */
#include "summarization/SummarizationService.h"

#include "model/LLMModelInfo.h"
#include "base/Log.h"
#include "summarization/LLMModelManager.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSummarizationService, "com.parlanscribe.SummarizationService")

namespace {

// For errors without a server cause; ServerStartFailed is built by hand in prepare() because it
// carries one.
SummarizationError failure(SummarizationError::Kind kind, QString detail = {})
{
    return SummarizationError{kind, std::move(detail), std::nullopt};
}

struct Prompt {
    QString system;
    QString userPrefix;
};

// Only the exact codes "ru" and "es" have their own prompts. An absent code equals neither, so it
// gets the English one, as does a code such as "es-MX".
Prompt promptFor(const std::optional<QString>& languageCode)
{
    if (languageCode == QStringLiteral("ru"))
        return {QStringLiteral("Ты — помощник для создания кратких резюме транскрипций. Создай краткое резюме на русском "
                               "языке. Сохрани ключевые тезисы, решения и действия. Пиши лаконично. /no_think"),
                QStringLiteral("Создай краткое резюме этой транскрипции:")};
    if (languageCode == QStringLiteral("es"))
        return {QStringLiteral("Eres un asistente para crear resúmenes concisos de transcripciones. Crea un resumen breve "
                               "en español. Conserva los puntos clave, decisiones y acciones. Sé conciso. /no_think"),
                QStringLiteral("Crea un resumen breve de esta transcripción:")};
    return {QStringLiteral("You are a helpful assistant that creates concise summaries of transcriptions. Create a brief "
                           "summary. Keep key points, decisions, and action items. Be concise. /no_think"),
            QStringLiteral("Summarize this transcription:")};
}

}  // namespace

SummarizationService::SummarizationService(LlamaServerManager& serverManager, LLMModelManager& modelManager,
                                           QObject* parent)
    : SummarizationService(serverManager, modelManager, LlamaServerClient::Timing{}, parent)
{
}

SummarizationService::SummarizationService(LlamaServerManager& serverManager, LLMModelManager& modelManager,
                                           LlamaServerClient::Timing timing, QObject* parent)
    : QObject(parent), m_client(lcSummarizationService(), timing), m_serverManager(serverManager),
      m_modelManager(modelManager)
{
}

SummarizationService::~SummarizationService() = default;

// The arguments are taken by value because the coroutine outlives the caller's expression;
// references could dangle after the first suspension.
QCoro::Task<Result<void, SummarizationError>> SummarizationService::prepare(QString modelId, CancellationToken cancel)
{
    using Kind = SummarizationError::Kind;
    const std::optional<LLMModelInfo> model = LLMModelInfo::find(modelId);
    // An unknown id has no display name, so the id itself becomes the detail; a known model whose
    // file is missing is reported by name below.
    if (!model) co_return unexpected(failure(Kind::ModelNotDownloaded, modelId));
    // The service can be destroyed while the coroutine is suspended. The guard must be checked
    // after each co_await here before a member is touched.
    QPointer self(this);
    auto finding = m_modelManager.findModel(modelId);
    const Result<std::optional<QString>, FolderNoAnswer> found = co_await std::move(finding);
    if (!self || cancel.isCancelled()) co_return unexpected(failure(Kind::Cancelled));
    // A folder that did not answer is kept apart from a missing file: the first leaves open
    // whether the model is there, the second means it has to be downloaded.
    if (!found) co_return unexpected(failure(Kind::FolderNotAnswering, found.error().folder));
    const std::optional<QString>& path = *found;
    if (!path) co_return unexpected(failure(Kind::ModelNotDownloaded, model->name));

    // Reuses a running server only if it serves this very file; otherwise start() is called with
    // the new path.
    if (m_serverManager.endpoint() && m_serverManager.currentModelPath() == *path) {
        markPrepared();
        co_return {};
    }
    auto start = m_serverManager.start(*path, cancel);
    const auto started = co_await std::move(start);
    if (!self) co_return unexpected(failure(Kind::Cancelled));
    if (!started) {
        // A cancelled start is reported as plain cancellation, so that isCancelled() holds and it
        // isn't shown as a server failure.
        if (started.error().kind == LlamaServerError::Kind::Cancelled) co_return unexpected(failure(Kind::Cancelled));
        co_return unexpected(SummarizationError{Kind::ServerStartFailed, {}, started.error()});
    }
    markPrepared();
    co_return {};
}

// Each signal goes out only when its flag turns from false to true, so preparing again with both
// set notifies nobody.
void SummarizationService::markPrepared()
{
    if (!m_isServerAvailable) {
        m_isServerAvailable = true;
        emit isServerAvailableChanged();
    }
    if (!m_isModelLoaded) {
        m_isModelLoaded = true;
        emit isModelLoadedChanged();
    }
}

QCoro::Task<Result<QString, SummarizationError>> SummarizationService::summarize(QString text,
    std::optional<QString> languageCode, CancellationToken cancel)
{
    using Kind = SummarizationError::Kind;
    if (text.isEmpty()) co_return unexpected(failure(Kind::EmptyText));
    // Checked here to fail before anything is logged or built; streamChatCompletion() asks for the
    // endpoint again for its own request.
    if (!m_serverManager.endpoint()) co_return unexpected(failure(Kind::ServerUnavailable));
    // The transcription goes through redaction before it reaches the log.
    qCInfo(lcSummarizationService).noquote() << "Summarising" << Log::redacted(text);
    auto exchange = streamChatCompletion(buildMessages(text, languageCode), cancel);
    auto answer = co_await std::move(exchange);
    if (!answer) co_return unexpected(std::move(answer).error());
    co_return stripReasoning(*answer);
}

QList<ChatMessage> SummarizationService::buildMessages(const QString& text, const std::optional<QString>& languageCode)
{
    const Prompt prompt = promptFor(languageCode);
    return {ChatMessage{QStringLiteral("system"), prompt.system},
            ChatMessage{QStringLiteral("user"), prompt.userPrefix + QStringLiteral("\n\n") + text}};
}

// Removes each closed reasoning block and trims the rest. In "<think>a</think>Hi" the opening tag
// is at 0 and the closing one at 8, so 16 characters go and "Hi" remains. An opening tag without a
// closing one ends the loop and its text stays.
QString SummarizationService::stripReasoning(const QString& answer)
{
    static const QString open = QStringLiteral("<think>");
    static const QString close = QStringLiteral("</think>");
    QString result = answer.trimmed();
    for (;;) {
        const qsizetype start = result.indexOf(open);
        if (start < 0) break;
        const qsizetype end = result.indexOf(close, start + open.size());
        if (end < 0) break;
        result.remove(start, end + close.size() - start);
    }
    return result.trimmed();
}

// Sends the messages to the current server and returns the raw answer, reasoning included. A
// caller making several requests can pass the launch it began with: if the server was restarted in
// between, the call fails with ServerUnavailable. Without a launch, whichever server is running is
// used.
QCoro::Task<Result<QString, SummarizationError>> SummarizationService::streamChatCompletion(QList<ChatMessage> messages,
                                                                                           CancellationToken cancel,
                                                                                           ChatOptions options,
                                                                                           std::optional<quint64> launch)
{
    using Kind = SummarizationError::Kind;
    // Asked right before the request: a server that has exited, or another launch than the one
    // the caller began with, is never sent the text.
    const std::optional<LlamaServerManager::Endpoint> server = m_serverManager.endpoint();
    if (!server || (launch && server->launch != *launch)) co_return unexpected(failure(Kind::ServerUnavailable));
    auto exchange = m_client.streamChatCompletion(server->socketPath, std::move(messages), cancel, {}, server->apiKey,
                                                  options);
    auto completion = co_await std::move(exchange);
    if (completion) co_return completion->text;
    const ChatFailure& error = completion.error();
    switch (error.kind) {
    case ChatFailure::Kind::Cancelled: co_return unexpected(failure(Kind::Cancelled));
    case ChatFailure::Kind::Network: co_return unexpected(failure(Kind::Network, error.message));
    // Leaves the switch for the return below, which passes the client's message on as the detail
    // shown to the user.
    case ChatFailure::Kind::GenerationFailed: break;
    }
    co_return unexpected(failure(Kind::GenerationFailed, error.message));
}
