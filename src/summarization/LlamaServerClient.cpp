#include "summarization/LlamaServerClient.h"

#include "summarization/ChatStreamReader.h"
#include "summarization/Wakeup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

namespace {

constexpr int kChatAttempts = 3;

QUrl serverUrl(int port, const QString& path)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    url.setPath(path);
    return url;
}

// Owns one reply: aborts it when the caller cancels (from the event loop, never inside cancel())
// and deletes it when the exchange is over, unless its manager has already done so.
class ReplyScope final {
public:
    ReplyScope(QNetworkReply* reply, const CancellationToken& cancel) : m_reply(reply)
    {
        m_wakeup.wakeOn(reply, &QNetworkReply::metaDataChanged);
        m_wakeup.wakeOn(reply, &QNetworkReply::readyRead);
        m_wakeup.wakeOn(reply, &QNetworkReply::finished);
        m_wakeup.wakeOn(reply, &QObject::destroyed);
        m_wakeup.wakeOn(cancel);
        m_abort = cancel.onCancel([reply = m_reply] {
            if (reply) QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        });
    }
    ~ReplyScope()
    {
        if (m_reply) m_reply->deleteLater();
    }
    ReplyScope(const ReplyScope&) = delete;
    ReplyScope& operator=(const ReplyScope&) = delete;

    QNetworkReply* reply() const { return m_reply; }

    // Waits until the reply has data, has finished, or is gone.
    QCoro::Task<> waitForActivity()
    {
        while (m_reply && m_reply->bytesAvailable() == 0 && !m_reply->isFinished()) co_await m_wakeup.wait();
    }
    // Waits until the reply's status line and headers are in, or it has finished.
    QCoro::Task<> waitForHeaders()
    {
        while (m_reply && !m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() && !m_reply->isFinished())
            co_await m_wakeup.wait();
    }

private:
    QPointer<QNetworkReply> m_reply;
    Wakeup m_wakeup;
    CancellationToken::Registration m_abort;
};

// Ends a reply whose rest is of no interest.
void stopReading(QNetworkReply* reply)
{
    if (!reply->isFinished()) reply->abort();
}

int httpStatus(QNetworkReply* reply)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

ChatFailure generationFailed(QString message)
{
    return ChatFailure{ChatFailure::Kind::GenerationFailed, std::move(message)};
}

ChatFailure cancelled()
{
    return ChatFailure{ChatFailure::Kind::Cancelled, QStringLiteral("Cancelled")};
}

}  // namespace

LlamaServerClient::LlamaServerClient(const QLoggingCategory& category, Timing timing)
    : m_category(category), m_timing(timing), m_network(std::make_unique<QNetworkAccessManager>())
{
    // The server is on the loopback interface: a proxy from the environment must never see it.
    m_network->setProxy(QNetworkProxy::NoProxy);
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

LlamaServerClient::~LlamaServerClient() = default;

QCoro::Task<HealthProbe> LlamaServerClient::probeHealth(int port, std::chrono::milliseconds timeout, CancellationToken cancel)
{
    QNetworkRequest request(serverUrl(port, QStringLiteral("/health")));
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    ReplyScope scope(m_network->get(request), cancel);
    co_await scope.waitForHeaders();
    HealthProbe probe;
    if (!scope.reply()) {
        probe.transportError = QStringLiteral("Cancelled");
        co_return probe;
    }
    probe.httpStatus = httpStatus(scope.reply());
    if (probe.httpStatus == 0) probe.transportError = scope.reply()->errorString();
    stopReading(scope.reply());  // only the status matters
    co_return probe;
}

QByteArray LlamaServerClient::chatRequestBody(const QList<ChatMessage>& messages, const ChatOptions& options)
{
    QJsonArray list;
    for (const ChatMessage& message : messages)
        list.append(QJsonObject{{QStringLiteral("role"), message.role}, {QStringLiteral("content"), message.content}});
    const QJsonObject body{
        {QStringLiteral("messages"), list},
        {QStringLiteral("stream"), true},
        {QStringLiteral("max_tokens"), options.maxTokens},
        {QStringLiteral("temperature"), options.temperature},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QCoro::Task<Result<ChatCompletion, ChatFailure>> LlamaServerClient::streamChatCompletion(int port,
    QList<ChatMessage> messages, CancellationToken cancel, std::function<void(const QString&)> onText, QString apiKey,
    ChatOptions options)
{
    const QByteArray body = chatRequestBody(messages, options);
    QNetworkRequest request(serverUrl(port, QStringLiteral("/v1/chat/completions")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(static_cast<int>(m_timing.chatTimeout.count()));
    if (!apiKey.isEmpty()) request.setRawHeader("Authorization", "Bearer " + apiKey.toUtf8());

    for (int attempt = 1;; ++attempt) {
        if (cancel.isCancelled()) co_return unexpected(cancelled());
        ReplyScope scope(m_network->post(request, body), cancel);
        co_await scope.waitForHeaders();
        QNetworkReply* reply = scope.reply();
        if (cancel.isCancelled() || !reply) co_return unexpected(cancelled());
        const int status = httpStatus(reply);
        if (status == 0) {
            if (reply->error() == QNetworkReply::NoError) co_return unexpected(generationFailed(QStringLiteral("Invalid response")));
            co_return unexpected(ChatFailure{ChatFailure::Kind::Network, reply->errorString()});
        }
        if (status == 503 && attempt < kChatAttempts) {
            qCInfo(m_category).noquote() << QStringLiteral("llama-server returned 503 (warming up), retry %1/%2...")
                                                 .arg(attempt).arg(kChatAttempts);
            stopReading(reply);
            if (!co_await sleepFor(m_timing.warmUpRetryDelay, cancel)) co_return unexpected(cancelled());
            continue;
        }
        if (status != 200) {
            stopReading(reply);
            co_return unexpected(generationFailed(QStringLiteral("llama-server returned status %1").arg(status)));
        }

        ChatStreamReader stream;
        while (stream.state() == ChatStreamReader::State::Reading) {
            co_await scope.waitForActivity();
            if (cancel.isCancelled() || !scope.reply()) co_return unexpected(cancelled());
            const QString added = stream.feed(reply->readAll());
            if (onText && !added.isEmpty()) onText(added);
            if (reply->isFinished() && reply->bytesAvailable() == 0) {
                if (stream.state() != ChatStreamReader::State::Reading) break;
                stream.finish();
                if (stream.state() != ChatStreamReader::State::Reading) break;
                QString message = QStringLiteral("The answer from llama-server ended before it was complete");
                if (reply->error() != QNetworkReply::NoError) message += QStringLiteral(" (%1)").arg(reply->errorString());
                co_return unexpected(generationFailed(message));
            }
        }
        if (stream.state() == ChatStreamReader::State::Failed)
            co_return unexpected(generationFailed(QStringLiteral("llama-server error: %1").arg(stream.errorMessage())));
        // Lines after "[DONE]" are not read.
        stopReading(reply);
        co_return ChatCompletion{stream.text(), stream.timings()};
    }
}
