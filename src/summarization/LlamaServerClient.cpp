/*
 * Talks HTTP to a llama-server over a local socket: a health probe, a model list and a streamed
 * chat completion. Each call builds a request, opens a LocalHttpStream and awaits headers, then
 * body, under a deadline and a cancellation token. Chat bytes pass in pieces through a
 * ChatStreamReader, which yields new text for the caller's callback and decides when the answer is
 * complete. Failures come back as values: a probe with an error text, an empty list or a
 * ChatFailure.
 */
#include "summarization/LlamaServerClient.h"

#include "summarization/ChatStreamReader.h"
#include "summarization/LocalHttpStream.h"
#include "summarization/Wakeup.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Counts the first try too, so a server that keeps answering 503 is asked again twice.
constexpr int kChatAttempts = 3;
// The stream is read and parsed in pieces of at most this size, each after a look at the cancel
// flag and the deadline, so that a fast stream cannot hold the exchange in one long read.
constexpr qint64 kPieceBytes = 64 * 1024;
// The model list names one model in under two kilobytes.
constexpr qint64 kMaxModelListBytes = 64 * 1024;

// An empty key sends no Authorization header at all, rather than a bearer with nothing after it.
void appendBearer(LocalHttpStream::Request& request, const QString& apiKey)
{
    if (!apiKey.isEmpty()) request.headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + apiKey.toUtf8()));
}

// The ids and aliases of the entries of an OpenAI-style model list ({"data": [{"id", "aliases"}]}).
QStringList modelNamesOf(const QByteArray& body)
{
    // Malformed JSON or a missing "data" needs no check of its own: Qt's conversions then give
    // empty objects and arrays, hence no names. An entry with id "a" and aliases ["b"] gives "a",
    // "b".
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
    : m_category(category), m_timing(timing), m_limits(limits)
{
}

LlamaServerClient::~LlamaServerClient() = default;

// The timeout serves both as the limit on silence and as the limit on the whole wait. A cancelled
// or late probe keeps its default status and carries only the error text.
QCoro::Task<HealthProbe> LlamaServerClient::probeHealth(QString socketPath, std::chrono::milliseconds timeout,
                                                      CancellationToken cancel)
{
    LocalHttpStream::Request request;
    request.socketPath = socketPath;
    request.method = "GET";
    request.path = "/health";
    request.inactivityTimeout = timeout;
    LocalHttpStream http(request, cancel);
    HealthProbe probe;
    auto headers = http.waitForHeaders(QDeadlineTimer(timeout));
    switch (co_await std::move(headers)) {
    case LocalHttpStream::Wait::Ready: break;
    case LocalHttpStream::Wait::Cancelled: probe.transportError = QStringLiteral("Cancelled"); co_return probe;
    case LocalHttpStream::Wait::Overdue:
    case LocalHttpStream::Wait::Inactive: probe.transportError = QStringLiteral("Operation timed out"); co_return probe;
    }
    // Only the status matters; the rest of the answer is not read.
    probe.httpStatus = http.status();
    // Status 0 means that no HTTP answer came, so the stream's own error explains it; any real
    // status, 503 included, is left for the caller to judge.
    if (probe.httpStatus == 0) probe.transportError = http.errorString();
    co_return probe;
}

// Cancellation, timeout, a status other than 200 and a broken body all give an empty list, so the
// caller cannot tell them from a server that names no model.
QCoro::Task<QStringList> LlamaServerClient::fetchModelNames(QString socketPath, QString apiKey, std::chrono::milliseconds timeout,
                                                           CancellationToken cancel)
{
    LocalHttpStream::Request request;
    request.socketPath = socketPath;
    request.method = "GET";
    request.path = "/v1/models";
    appendBearer(request, apiKey);
    request.inactivityTimeout = timeout;
    request.maxReceivedBytes = kMaxModelListBytes;
    // One deadline for headers and body together; a server sending a little at a time cannot
    // stretch the call beyond it.
    const QDeadlineTimer deadline(timeout);
    LocalHttpStream http(request, cancel);
    if (co_await http.waitForHeaders(deadline) != LocalHttpStream::Wait::Ready || http.status() != 200) co_return {};
    QByteArray body;
    while (!http.bodyEnded()) {
        if (co_await http.waitForBody(deadline) != LocalHttpStream::Wait::Ready) co_return {};
        body += http.readBody(kMaxModelListBytes);
        // Checked after each read, so that a partial body is dropped instead of parsed.
        if (http.failed()) co_return {};
    }
    co_return modelNamesOf(body);
}

// Always asks for a streamed answer, because streamChatCompletion() reads the reply with a stream
// reader.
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

// Text reaches onText as it arrives, before the outcome is known, so a caller may hold part of an
// answer that then ends in a failure. Only the returned completion marks the text as whole.
QCoro::Task<Result<ChatCompletion, ChatFailure>> LlamaServerClient::streamChatCompletion(QString socketPath,
    QList<ChatMessage> messages, CancellationToken cancel, std::function<void(const QString&)> onText, QString apiKey,
    ChatOptions options)
{
    LocalHttpStream::Request request;
    request.socketPath = socketPath;
    request.method = "POST";
    request.path = "/v1/chat/completions";
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    appendBearer(request, apiKey);
    request.body = chatRequestBody(messages, options);
    request.inactivityTimeout = m_timing.chatTimeout;
    request.maxReceivedBytes = m_limits.maxReceivedBytes;

    // Set once, outside the loop, so all attempts and the pauses between them share it; the
    // silence limit in the request applies to each stream.
    const QDeadlineTimer deadline(m_timing.deadline);
    // Why a wait that did not end with data failed.
    const auto waitFailure = [this](LocalHttpStream::Wait wait) {
        // Callers pass no Ready here; it shares the deadline's text only to complete the switch.
        switch (wait) {
        case LocalHttpStream::Wait::Cancelled: return cancelled();
        case LocalHttpStream::Wait::Inactive:
            return ChatFailure{ChatFailure::Kind::Network,
                               QStringLiteral("llama-server sent nothing for %1 s")
                                   .arg(std::chrono::duration_cast<std::chrono::seconds>(m_timing.chatTimeout).count())};
        case LocalHttpStream::Wait::Overdue:
        case LocalHttpStream::Wait::Ready: break;
        }
        return generationFailed(QStringLiteral("llama-server did not complete its answer within %1 s")
                                    .arg(std::chrono::duration_cast<std::chrono::seconds>(m_timing.deadline).count()));
    };
    const auto tooLarge = [this] {
        return generationFailed(QStringLiteral("The answer from llama-server is larger than %1 bytes").arg(m_limits.maxReceivedBytes));
    };
    // Has no end condition because each pass returns, except for a 503 on attempt 1 or 2.
    for (int attempt = 1;; ++attempt) {
        if (cancel.isCancelled()) co_return unexpected(cancelled());
        if (deadline.hasExpired()) co_return unexpected(waitFailure(LocalHttpStream::Wait::Overdue));
        // A new stream for each attempt, while the request with its serialised messages is built
        // once and reused.
        LocalHttpStream http(request, cancel);
        const LocalHttpStream::Wait answered = co_await http.waitForHeaders(deadline);
        if (answered != LocalHttpStream::Wait::Ready) co_return unexpected(waitFailure(answered));
        if (http.tooLarge()) co_return unexpected(tooLarge());
        const int status = http.status();
        // Separates a peer that answered with something other than HTTP, a failed generation, from
        // a connection that broke, a network failure.
        if (status == 0) {
            if (http.notHttp()) co_return unexpected(generationFailed(QStringLiteral("Invalid response")));
            co_return unexpected(ChatFailure{ChatFailure::Kind::Network, http.errorString()});
        }
        // Attempts 1 and 2 pause and go round again; a 503 on attempt 3 falls through to the
        // status check below and is reported.
        if (status == 503 && attempt < kChatAttempts) {
            qCInfo(m_category).noquote() << QStringLiteral("llama-server returned 503 (warming up), retry %1/%2...")
                                                 .arg(attempt).arg(kChatAttempts);
            // A false result means the pause was cut short by cancellation. A deadline that passed
            // meanwhile is noticed at the top of the loop.
            if (!co_await sleepFor(m_timing.warmUpRetryDelay, cancel)) co_return unexpected(cancelled());
            continue;
        }
        if (status != 200) co_return unexpected(generationFailed(QStringLiteral("llama-server returned status %1").arg(status)));

        ChatStreamReader stream(m_limits.maxAnswerChars, m_limits.maxLineBytes);
        while (stream.state() == ChatStreamReader::State::Reading) {
            const LocalHttpStream::Wait wait = co_await http.waitForBody(deadline);
            if (wait != LocalHttpStream::Wait::Ready) co_return unexpected(waitFailure(wait));
            const QByteArray piece = http.readBody(kPieceBytes);
            // Comes before the piece is parsed, so nothing from an answer over the limit is added
            // to the text once this is seen.
            if (http.tooLarge()) co_return unexpected(tooLarge());
            const QString added = stream.feed(piece);
            if (onText && !added.isEmpty()) onText(added);
            // Goes on while the stream can still deliver; if the reader has reached its end or
            // failed, the loop condition stops the loop. Only a reader still waiting on a stream
            // with no more to give continues below.
            if (stream.state() != ChatStreamReader::State::Reading || !(http.bodyEnded() || http.failed())) continue;
            // Tells the reader that no more bytes will come, which may still settle its state. If
            // it is Reading even then, the answer was cut off and is refused rather than returned
            // short.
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
