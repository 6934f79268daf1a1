#pragma once

#include "base/CancellationToken.h"
#include "base/Result.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

// One message of a chat request.
struct ChatMessage {
    QString role;  // "system" or "user"
    QString content;

    friend bool operator==(const ChatMessage&, const ChatMessage&) = default;
};

// The answer to a health probe.
struct HealthProbe {
    int httpStatus = 0;      // 0 when no HTTP answer came
    QString transportError;  // why no HTTP answer came, in English
    bool isHealthy() const { return httpStatus == 200; }
};

// Why a chat exchange failed.
struct ChatFailure {
    enum class Kind {
        GenerationFailed,  // the server answered, but not with a complete answer; `message` says why
        Network,           // refused, timed out, connection lost; `message` is the transport error
        Cancelled,
    };
    Kind kind = Kind::GenerationFailed;
    QString message;  // English
};

// A complete streamed answer.
struct ChatCompletion {
    QString text;
    QJsonObject timings;  // llama-server's own figures from its last chunk, when it sent them
};

// How the model answers a chat request.
struct ChatOptions {
    int maxTokens = 500;
    double temperature = 0.7;
};

// How long the chat exchange waits.
struct ChatTiming {
    std::chrono::milliseconds chatTimeout{120'000};  // longest wait for the next data of an answer
    std::chrono::milliseconds warmUpRetryDelay{2'000};
    // The longest a whole exchange may take, warm-up retries included: a server that trickles
    // bytes never runs into `chatTimeout`. Far above what a CPU needs for the longest answer asked.
    std::chrono::milliseconds deadline{std::chrono::minutes(20)};
};

// How much of an answer the exchange takes in before it gives up on the server. An answer of the
// requested length is a few kilobytes of text in well under a megabyte of events.
struct ChatLimits {
    qsizetype maxAnswerChars = 1 << 20;        // the text collected
    qsizetype maxLineBytes = 1 << 20;          // one line of the event stream
    // Every byte received: status line, headers, chunked framing (extensions, trailers) and body.
    qint64 maxReceivedBytes = qint64(64) << 20;
};

// The HTTP interface of the local llama-server on its UNIX socket: the health probe and streamed
// chat completions. Plain HTTP over the socket at the path each call is given. Main thread only.
class LlamaServerClient final {
public:
    using Timing = ChatTiming;

    // `category` receives the warm-up retry lines.
    explicit LlamaServerClient(const QLoggingCategory& category, Timing timing = {}, ChatLimits limits = {});
    ~LlamaServerClient();
    LlamaServerClient(const LlamaServerClient&) = delete;
    LlamaServerClient& operator=(const LlamaServerClient&) = delete;

    // GET /health; healthy exactly when the answer is HTTP 200. Never fails otherwise.
    QCoro::Task<HealthProbe> probeHealth(QString socketPath, std::chrono::milliseconds timeout, CancellationToken cancel = {});

    // GET /v1/models with `apiKey` as a bearer token: the names (ids and aliases) of the models the
    // server lists. Empty unless a 200 with a readable list comes within `timeout`; an answer of
    // more than a few kilobytes is not read.
    QCoro::Task<QStringList> fetchModelNames(QString socketPath, QString apiKey, std::chrono::milliseconds timeout,
                                             CancellationToken cancel = {});

    // POST /v1/chat/completions with stream on, with the options' token limit and temperature. A 503
    // (the server still loading) is retried twice after a pause. The answer counts only when the
    // stream ends with "[DONE]"; a stream that breaks off, carries an error, holds data but not
    // one readable chunk, outgrows the limits or outlasts the deadline is a GenerationFailed.
    // `onText`, when given, sees each piece of text as it arrives.
    // `apiKey`, when not empty, goes with the request as a bearer token.
    QCoro::Task<Result<ChatCompletion, ChatFailure>> streamChatCompletion(QString socketPath, QList<ChatMessage> messages,
        CancellationToken cancel = {}, std::function<void(const QString&)> onText = {}, QString apiKey = {},
        ChatOptions options = {});

    // The request body: compact JSON with exactly messages, stream, max_tokens and temperature.
    static QByteArray chatRequestBody(const QList<ChatMessage>& messages, const ChatOptions& options = {});

private:
    const QLoggingCategory& m_category;
    Timing m_timing;
    ChatLimits m_limits;
};
