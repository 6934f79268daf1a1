#include "summarization/LlamaServerClient.h"

#include "summarization/ChatStreamReader.h"
#include "summarization/LoopbackHttpStream.h"
#include "summarization/Wakeup.h"

#include <QDeadlineTimer>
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
// The stream is read and parsed in pieces of at most this size, each after a look at the cancel
// flag and the deadline, so that a fast stream cannot hold the exchange in one long read.
constexpr qint64 kPieceBytes = 64 * 1024;
// The model list names one model in under two kilobytes.
constexpr qint64 kMaxModelListBytes = 64 * 1024;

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

void appendBearer(LoopbackHttpStream::Request& request, const QString& apiKey)
{
    if (!apiKey.isEmpty()) request.headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + apiKey.toUtf8()));
}

// The ids and aliases of the entries of an OpenAI-style model list ({"data": [{"id", "aliases"}]}).
QStringList modelNamesOf(const QByteArray& body)
{
    QStringList names;
    const QJsonArray models = QJsonDocument::fromJson(body).object().value(QStringLiteral("data")).toArray();
    for (const QJsonValue& model : models) {
        const QJsonObject entry = model.toObject();
        if (entry.value(QStringLiteral("id")).isString()) names.append(entry.value(QStringLiteral("id")).toString());
        for (const QJsonValue& alias : entry.value(QStringLiteral("aliases")).toArray())
            if (alias.isString()) names.append(alias.toString());
    }
    return names;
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

QCoro::Task<QStringList> LlamaServerClient::fetchModelNames(int port, QString apiKey, std::chrono::milliseconds timeout,
                                                           CancellationToken cancel)
{
    LoopbackHttpStream::Request request;
    request.port = port;
    request.method = "GET";
    request.path = "/v1/models";
    appendBearer(request, apiKey);
    request.inactivityTimeout = timeout;
    request.maxReceivedBytes = kMaxModelListBytes;
    const QDeadlineTimer deadline(timeout);
    LoopbackHttpStream http(request, cancel);
    if (co_await http.waitForHeaders(deadline) != LoopbackHttpStream::Wait::Ready || http.status() != 200) co_return {};
    QByteArray body;
    while (!http.bodyEnded()) {
        if (co_await http.waitForBody(deadline) != LoopbackHttpStream::Wait::Ready) co_return {};
        body += http.readBody(kMaxModelListBytes);
        if (http.failed()) co_return {};
    }
    co_return modelNamesOf(body);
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
    LoopbackHttpStream::Request request;
    request.port = port;
    request.method = "POST";
    request.path = "/v1/chat/completions";
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    appendBearer(request, apiKey);
    request.body = chatRequestBody(messages, options);
    request.inactivityTimeout = m_timing.chatTimeout;
    request.maxReceivedBytes = m_limits.maxReceivedBytes;

    const QDeadlineTimer deadline(m_timing.deadline);
    // Why a wait that did not end with data failed.
    const auto waitFailure = [this](LoopbackHttpStream::Wait wait) {
        switch (wait) {
        case LoopbackHttpStream::Wait::Cancelled: return cancelled();
        case LoopbackHttpStream::Wait::Inactive:
            return ChatFailure{ChatFailure::Kind::Network,
                               QStringLiteral("llama-server sent nothing for %1 s")
                                   .arg(std::chrono::duration_cast<std::chrono::seconds>(m_timing.chatTimeout).count())};
        case LoopbackHttpStream::Wait::Overdue:
        case LoopbackHttpStream::Wait::Ready: break;
        }
        return generationFailed(QStringLiteral("llama-server did not complete its answer within %1 s")
                                    .arg(std::chrono::duration_cast<std::chrono::seconds>(m_timing.deadline).count()));
    };
    const auto tooLarge = [this] {
        return generationFailed(QStringLiteral("The answer from llama-server is larger than %1 bytes").arg(m_limits.maxReceivedBytes));
    };
    for (int attempt = 1;; ++attempt) {
        if (cancel.isCancelled()) co_return unexpected(cancelled());
        if (deadline.hasExpired()) co_return unexpected(waitFailure(LoopbackHttpStream::Wait::Overdue));
        LoopbackHttpStream http(request, cancel);
        const LoopbackHttpStream::Wait answered = co_await http.waitForHeaders(deadline);
        if (answered != LoopbackHttpStream::Wait::Ready) co_return unexpected(waitFailure(answered));
        if (http.tooLarge()) co_return unexpected(tooLarge());
        const int status = http.status();
        if (status == 0) {
            if (http.notHttp()) co_return unexpected(generationFailed(QStringLiteral("Invalid response")));
            co_return unexpected(ChatFailure{ChatFailure::Kind::Network, http.errorString()});
        }
        if (status == 503 && attempt < kChatAttempts) {
            qCInfo(m_category).noquote() << QStringLiteral("llama-server returned 503 (warming up), retry %1/%2...")
                                                 .arg(attempt).arg(kChatAttempts);
            if (!co_await sleepFor(m_timing.warmUpRetryDelay, cancel)) co_return unexpected(cancelled());
            continue;
        }
        if (status != 200) co_return unexpected(generationFailed(QStringLiteral("llama-server returned status %1").arg(status)));

        ChatStreamReader stream(m_limits.maxAnswerChars, m_limits.maxLineBytes);
        while (stream.state() == ChatStreamReader::State::Reading) {
            const LoopbackHttpStream::Wait wait = co_await http.waitForBody(deadline);
            if (wait != LoopbackHttpStream::Wait::Ready) co_return unexpected(waitFailure(wait));
            const QByteArray piece = http.readBody(kPieceBytes);
            if (http.tooLarge()) co_return unexpected(tooLarge());
            const QString added = stream.feed(piece);
            if (onText && !added.isEmpty()) onText(added);
            if (stream.state() != ChatStreamReader::State::Reading || !(http.bodyEnded() || http.failed())) continue;
            stream.finish();
            if (stream.state() != ChatStreamReader::State::Reading) break;
            QString message = QStringLiteral("The answer from llama-server ended before it was complete");
            if (http.failed()) message += QStringLiteral(" (%1)").arg(http.errorString());
            co_return unexpected(generationFailed(message));
        }
        // Lines after "[DONE]" are not read.
        if (stream.state() == ChatStreamReader::State::Failed) co_return unexpected(generationFailed(stream.failureDescription()));
        co_return ChatCompletion{stream.text(), stream.timings()};
    }
}
