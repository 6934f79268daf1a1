/*
 * Turns the bytes of a streamed reply into answer text. Complete lines from the splitter go
 * through readLine(), which sorts them by prefix and tracks error events, and data payloads go on
 * to readPayload(), which takes the text out of the JSON. Text is gathered both in m_text and in
 * the piece returned to the caller. Input is read only in the Reading state: once Done or Failed
 * is reached, the rest is ignored.
 */
#include "summarization/ChatStreamReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace {

const QByteArray kDataPrefix = QByteArrayLiteral("data: ");
const QByteArray kEventPrefix = QByteArrayLiteral("event:");
const QByteArray kErrorPrefix = QByteArrayLiteral("error:");

// The text of an error value: {"message": …} or a plain string; the JSON itself otherwise.
QString errorText(const QJsonValue& error)
{
    if (error.isObject()) {
        const QJsonValue message = error.toObject().value(QLatin1String("message"));
        if (message.isString() && !message.toString().isEmpty()) return message.toString();
        // An object without a usable message is shown whole, so {"code":500} appears as exactly
        // that.
        return QString::fromUtf8(QJsonDocument(error.toObject()).toJson(QJsonDocument::Compact));
    }
    if (error.isString()) return error.toString();
    return QStringLiteral("unknown error");
}

// The text of an error payload that may or may not be JSON.
QString errorPayloadText(const QByteArray& payload)
{
    const QJsonDocument document = QJsonDocument::fromJson(payload.trimmed());
    if (document.isObject()) {
        const QJsonObject object = document.object();
        // Both {"error":{"message":"busy"}} and {"message":"busy"} give "busy". A payload that is
        // not a JSON object is shown as its trimmed text.
        if (object.contains(QLatin1String("error"))) return errorText(object.value(QLatin1String("error")));
        return errorText(object);
    }
    const QString text = QString::fromUtf8(payload.trimmed());
    return text.isEmpty() ? QStringLiteral("unknown error") : text;
}

}  // namespace

QString ChatStreamReader::feed(const QByteArray& bytes)
{
    QString added;
    if (m_state != State::Reading) return added;
    const QByteArrayList lines = m_lines.feed(bytes);
    for (const QByteArray& line : lines) {
        readLine(line, added);
        // Text from lines before the end or the failure is still returned; the lines after it are
        // dropped.
        if (m_state != State::Reading) return added;
    }
    // Checked after the complete lines, so their text is kept and a "[DONE]" among them wins over
    // the overflow.
    if (m_lines.overflowed())
        fail(QStringLiteral("llama-server sent a line longer than %1 bytes").arg(m_lines.maxLineBytes()), false);
    return added;
}

void ChatStreamReader::finish()
{
    if (m_state != State::Reading) return;
    const QByteArray rest = m_lines.takeRest();
    QString added;
    // The added piece is dropped here, but the text is in m_text. Without a "[DONE]" the state
    // stays Reading, which tells a cut stream from a complete answer.
    if (!rest.isEmpty()) readLine(rest, added);
}

void ChatStreamReader::readLine(const QByteArray& line, QString& added)
{
    if (line.isEmpty()) {  // a blank line ends an event
        m_inErrorEvent = false;
        return;
    }
    if (line.startsWith(kEventPrefix)) {
        // The mark lasts until a blank line or another event name, and makes the data lines in
        // between error messages.
        m_inErrorEvent = line.mid(kEventPrefix.size()).trimmed() == "error";
        return;
    }
    if (line.startsWith(kErrorPrefix)) {
        fail(errorPayloadText(line.mid(kErrorPrefix.size())));
        return;
    }
    if (!line.startsWith(kDataPrefix)) return;
    const QByteArray payload = line.mid(kDataPrefix.size());
    if (m_inErrorEvent) {
        fail(errorPayloadText(payload));
        return;
    }
    if (payload == "[DONE]") {
        // Three payloads with none decoded fail; three with one decoded, or no payloads at all,
        // end as Done.
        if (m_payloads > 0 && m_decoded == 0) {
            fail(QStringLiteral("llama-server sent %1 chunk(s) and none could be read").arg(m_payloads), false);
            return;
        }
        m_state = State::Done;
        return;
    }
    ++m_payloads;
    readPayload(payload, added);
}

void ChatStreamReader::readPayload(const QByteArray& payload, QString& added)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) return;
    const QJsonObject chunk = document.object();

    const QJsonValue error = chunk.value(QLatin1String("error"));
    // An "error" member that is null does not count as an error.
    if (!error.isUndefined() && !error.isNull()) {
        fail(errorText(error));
        return;
    }
    // Read before the choices, since a chunk without any may still carry the timings.
    if (const QJsonValue timings = chunk.value(QLatin1String("timings")); timings.isObject()) m_timings = timings.toObject();

    const QJsonValue choicesValue = chunk.value(QLatin1String("choices"));
    if (choicesValue.isUndefined() || choicesValue.isNull()) {
        ++m_decoded;
        return;
    }
    if (!choicesValue.isArray()) return;
    const QJsonArray choices = choicesValue.toArray();
    // Every choice must carry a delta object, or the chunk does not decode at all.
    std::optional<QString> content;
    for (qsizetype i = 0; i < choices.size(); ++i) {
        const QJsonValue choice = choices.at(i);
        if (!choice.isObject()) return;
        const QJsonValue delta = choice.toObject().value(QLatin1String("delta"));
        if (!delta.isObject()) return;
        const QJsonValue value = delta.toObject().value(QLatin1String("content"));
        if (!value.isUndefined() && !value.isNull() && !value.isString()) return;
        // Only the first choice supplies text, yet the loop checks them all before anything is
        // kept.
        if (i == 0 && value.isString()) content = value.toString();
    }
    ++m_decoded;
    if (!content || content->isEmpty()) return;
    // With a limit of 10 and 8 characters held, 2 more fit, while 3 more fail the stream and none
    // of them is added.
    if (m_text.size() + content->size() > m_maxTextChars) {
        fail(QStringLiteral("The answer from llama-server is longer than %1 characters").arg(m_maxTextChars), false);
        return;
    }
    m_text += *content;
    added += *content;
}

void ChatStreamReader::fail(const QString& message, bool fromServer)
{
    m_state = State::Failed;
    m_errorMessage = message;
    m_serverError = fromServer;
}

QString ChatStreamReader::failureDescription() const
{
    return m_serverError ? QStringLiteral("llama-server error: %1").arg(m_errorMessage) : m_errorMessage;
}
