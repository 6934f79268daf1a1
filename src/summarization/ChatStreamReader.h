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
// decode (not JSON, a choice without "delta") contribute nothing.
class ChatStreamReader final {
public:
    enum class State { Reading, Done, Failed };

    // Feeds body bytes; returns the text this piece added (empty when none).
    QString feed(const QByteArray& bytes);
    // The body ended: a last unterminated line is read as if terminated.
    void finish();

    State state() const { return m_state; }
    const QString& text() const { return m_text; }
    // The server's message when state() is Failed.
    const QString& errorMessage() const { return m_errorMessage; }
    // The "timings" member of the last chunk that had one (llama-server's own figures).
    const QJsonObject& timings() const { return m_timings; }

private:
    void readLine(const QByteArray& line, QString& added);
    void readPayload(const QByteArray& payload, QString& added);
    void fail(const QString& message);

    SseLineSplitter m_lines;
    State m_state = State::Reading;
    QString m_text;
    QString m_errorMessage;
    QJsonObject m_timings;
    bool m_inErrorEvent = false;
};
