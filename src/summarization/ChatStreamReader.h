#pragma once

#include "summarization/SseLineSplitter.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// Reads the server-sent events of a streamed chat completion: collects the text of every chunk
// ("choices"[0]."delta"."content"), notices the "[DONE]" line that ends a complete answer, and
// notices errors the server sends in the stream (an "error" member in a chunk, an "error" event,
// or an "error:" field), after which nothing more is read.
//
// A line that is not "data: " (comments, other fields, blank lines) and a chunk that does not
// decode (not JSON, a choice without "delta") contribute nothing; but a stream whose data were
// all undecodable has failed, not answered nothing. A line or a text beyond the limits fails the
// stream too, so a server that never ends a line or an answer cannot fill the memory.
class ChatStreamReader final {
public:
    enum class State { Reading, Done, Failed };

    explicit ChatStreamReader(qsizetype maxTextChars = 1 << 20, qsizetype maxLineBytes = 1 << 20)
        : m_lines(maxLineBytes), m_maxTextChars(maxTextChars)
    {
    }

    // Feeds body bytes; returns the text this piece added (empty when none).
    QString feed(const QByteArray& bytes);
    // The body ended: a last unterminated line is read as if terminated.
    void finish();

    State state() const { return m_state; }
    const QString& text() const { return m_text; }
    // The server's message, or our own reason (English), when state() is Failed.
    const QString& errorMessage() const { return m_errorMessage; }
    // The failure as the user reads it: the server's message marked as the server's.
    QString failureDescription() const;
    // The "timings" member of the last chunk that had one (llama-server's own figures).
    const QJsonObject& timings() const { return m_timings; }

private:
    void readLine(const QByteArray& line, QString& added);
    void readPayload(const QByteArray& payload, QString& added);
    void fail(const QString& message, bool fromServer = true);

    SseLineSplitter m_lines;
    qsizetype m_maxTextChars;
    int m_payloads = 0;  // "data: " payloads other than "[DONE]"
    int m_decoded = 0;   // of which decoded as a chunk
    State m_state = State::Reading;
    QString m_text;
    QString m_errorMessage;
    bool m_serverError = false;
    QJsonObject m_timings;
    bool m_inErrorEvent = false;
};
