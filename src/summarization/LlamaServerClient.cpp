#include "summarization/LlamaServerClient.h"

#include "summarization/ChatStreamReader.h"
#include "summarization/Wakeup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QDeadlineTimer>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace {

constexpr int kChatAttempts = 3;
// The reply holds at most this much unread; the server waits while it is full.
constexpr qint64 kReadBufferBytes = 256 * 1024;
// The stream is read and parsed in pieces of at most this size, each after a look at the cancel
// flag and the deadline, so that a fast stream cannot hold the exchange in one long read.
constexpr qint64 kPieceBytes = 64 * 1024;

QUrl serverUrl(int port, const QString& path)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port);
    url.setPath(path);
    return url;
}

// What is left of `deadline`, for a wait that must end with it.
std::chrono::milliseconds remaining(const QDeadlineTimer& deadline)
{
    if (deadline.isForever()) return std::chrono::hours(24);
    return std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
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

    // Waits until the reply has data, has finished, or is gone; false when `deadline` came first.
    QCoro::Task<bool> waitForActivity(QDeadlineTimer deadline = QDeadlineTimer::Forever)
    {
        while (m_reply && m_reply->bytesAvailable() == 0 && !m_reply->isFinished()) {
            if (deadline.hasExpired()) co_return false;
            co_await m_wakeup.wait(remaining(deadline));
        }
        co_return true;
    }
    // Waits until the reply's status line and headers are in, or it has finished; false when
    // `deadline` came first.
    QCoro::Task<bool> waitForHeaders(QDeadlineTimer deadline = QDeadlineTimer::Forever)
    {
        while (m_reply && !m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() && !m_reply->isFinished()) {
            if (deadline.hasExpired()) co_return false;
            co_await m_wakeup.wait(remaining(deadline));
        }
        co_return true;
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

LlamaServerClient::LlamaServerClient(const QLoggingCategory& category, Timing timing, ChatLimits limits)
    : m_category(category), m_timing(timing), m_limits(limits), m_network(std::make_unique<QNetworkAccessManager>())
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

    const QDeadlineTimer deadline(m_timing.deadline);
    const auto overdue = [this] {
        return generationFailed(QStringLiteral("llama-server did not complete its answer within %1 s")
                                    .arg(std::chrono::duration_cast<std::chrono::seconds>(m_timing.deadline).count()));
    };
    for (int attempt = 1;; ++attempt) {
        if (cancel.isCancelled()) co_return unexpected(cancelled());
        if (deadline.hasExpired()) co_return unexpected(overdue());
        QNetworkReply* posted = m_network->post(request, body);
        posted->setReadBufferSize(kReadBufferBytes);
        ReplyScope scope(posted, cancel);
        const bool answered = co_await scope.waitForHeaders(deadline);
        QNetworkReply* reply = scope.reply();
        if (cancel.isCancelled() || !reply) co_return unexpected(cancelled());
        if (!answered) co_return unexpected(overdue());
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

        ChatStreamReader stream(m_limits.maxAnswerChars, m_limits.maxLineBytes);
        qint64 bodyBytes = 0;
        while (stream.state() == ChatStreamReader::State::Reading) {
            const bool active = co_await scope.waitForActivity(deadline);
            if (cancel.isCancelled() || !scope.reply()) co_return unexpected(cancelled());
            if (!active || deadline.hasExpired()) {
                stopReading(reply);
                co_return unexpected(overdue());
            }
            const QByteArray piece = reply->read(kPieceBytes);
            bodyBytes += piece.size();
            if (bodyBytes > m_limits.maxBodyBytes) {
                stopReading(reply);
                co_return unexpected(generationFailed(
                    QStringLiteral("The answer from llama-server is larger than %1 bytes").arg(m_limits.maxBodyBytes)));
            }
            const QString added = stream.feed(piece);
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
        // Lines after "[DONE]" are not read.
        stopReading(reply);
        if (stream.state() == ChatStreamReader::State::Failed) co_return unexpected(generationFailed(stream.failureDescription()));
        co_return ChatCompletion{stream.text(), stream.timings()};
    }
}
