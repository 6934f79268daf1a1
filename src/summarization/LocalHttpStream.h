#pragma once

#include "base/CancellationToken.h"
#include "summarization/Wakeup.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <limits>
#include <memory>

class QLocalSocket;

// One plain HTTP/1.1 request over a UNIX stream socket and its answer's body, read on demand. The
// socket belongs to the calling thread and holds only a bounded amount unread, so a server that
// sends faster than the reader reads is held back by the socket itself; nothing piles up in
// memory or in the event queue. One request per connection; the body may be chunked, of a given
// length, or end with the connection. Main thread only.
class LocalHttpStream final {
public:
    struct Request {
        QString socketPath;  // absolute
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // The longest wait for the next bytes of the answer.
        std::chrono::milliseconds inactivityTimeout{120'000};
        // The most bytes taken from the connection: status line, headers, framing and body.
        // One more fails the exchange (see tooLarge()) before it is read.
        qint64 maxReceivedBytes = std::numeric_limits<qint64>::max();
    };

    enum class Wait {
        Ready,      // what was waited for is there, or the exchange has ended or failed
        Cancelled,
        Overdue,    // the caller's deadline passed
        Inactive,   // nothing arrived for the inactivity time-out
    };

    LocalHttpStream(Request request, CancellationToken cancel);
    ~LocalHttpStream();
    LocalHttpStream(const LocalHttpStream&) = delete;
    LocalHttpStream& operator=(const LocalHttpStream&) = delete;

    // Waits for the status line and the headers.
    QCoro::Task<Wait> waitForHeaders(QDeadlineTimer deadline);
    // The answer's status; 0 when none came (see failed() and errorString()).
    int status() const { return m_status; }
    // Something came that is not an HTTP answer.
    bool notHttp() const { return m_notHttp; }

    // Waits until body bytes can be read or the body has ended.
    QCoro::Task<Wait> waitForBody(QDeadlineTimer deadline);
    // Up to `maxBytes` of the body, decoded from its framing; may be empty.
    QByteArray readBody(qint64 maxBytes);
    // The whole body has been read.
    bool bodyEnded() const { return m_phase == Phase::Done; }
    // The connection or the answer's framing broke; errorString() says how.
    bool failed() const { return m_phase == Phase::Failed; }
    // It failed because the answer outgrew the request's maxReceivedBytes.
    bool tooLarge() const { return m_tooLarge; }
    const QString& errorString() const { return m_error; }

private:
    enum class Phase { Headers, Body, Done, Failed };
    enum class Framing { Chunked, Length, UntilClose };
    enum class ChunkState { Size, Data, DataEnd, Trailer };

    // Both move the exchange on as far as the bytes in hand allow, then tell whether the wait is
    // over.
    QCoro::Task<Wait> waitUntil(QDeadlineTimer deadline, bool (LocalHttpStream::*ready)());
    bool headersReady();
    bool bodyReady();
    void pull();
    void parseHeaders(qsizetype end);
    // Decodes what it can of the raw bytes into `out`; false when it needs more bytes.
    bool decodeStep(QByteArray& out, qint64 maxBytes);
    bool takeLine(QByteArray& line);
    void fail(const QString& error);

    Request m_request;
    CancellationToken m_cancel;
    std::unique_ptr<QLocalSocket> m_socket;
    Wakeup m_wakeup;
    Phase m_phase = Phase::Headers;
    Framing m_framing = Framing::UntilClose;
    ChunkState m_chunkState = ChunkState::Size;
    qint64 m_remaining = 0;  // of the current chunk, or of the whole body with a length
    QByteArray m_raw;        // read from the socket, not yet decoded
    bool m_pending = false;  // decodable bytes in hand
    bool m_disconnected = false;
    bool m_notHttp = false;
    bool m_tooLarge = false;
    qint64 m_received = 0;    // bytes taken from the socket
    int m_status = 0;
    QString m_error;
    QString m_socketError;    // a transport error other than the server closing
    QElapsedTimer m_quiet;    // since bytes last arrived
};
