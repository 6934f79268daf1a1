/*
 * Sends a request as soon as the local socket connects, then turns the incoming bytes into a
 * status and a decoded body. Bytes pass from the socket to m_raw through pull(), and from there
 * parseHeaders() or decodeStep() consumes them. The phase moves from Headers to Body and then to
 * Done, or to Failed from either, and Failed is final. A caller waits for the headers first, then
 * alternates waitForBody() and readBody() until the body has ended or failed. Socket signals only
 * set flags, restart the quiet clock and wake the waiting coroutine; parsing happens in the
 * caller's own calls.
 */
#include "summarization/LocalHttpStream.h"

#include <QLocalSocket>
#include <QMetaEnum>

#include <algorithm>

namespace {

// Unread bytes the socket holds at most; while it is full, the server is held back.
constexpr qint64 kSocketBufferBytes = 256 * 1024;
// Bytes taken from the socket at a time, and the longest status line and headers.
constexpr qint64 kPullBytes = 64 * 1024;
// The longest line of chunked framing (a size and its extensions, a trailer).
constexpr qsizetype kMaxFramingLine = 4096;

std::chrono::milliseconds timeLeft(const QDeadlineTimer& deadline)
{
    // remainingTime() is -1 for a deadline that never expires, which the clamp below would turn
    // into no wait at all. A day is enough, since waitUntil() loops and also caps each wait by the
    // inactivity time left.
    if (deadline.isForever()) return std::chrono::hours(24);
    return std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime()));
}

}  // namespace

LocalHttpStream::LocalHttpStream(Request request, CancellationToken cancel)
    : m_request(std::move(request)), m_cancel(std::move(cancel)), m_socket(std::make_unique<QLocalSocket>())
{
    QLocalSocket* socket = m_socket.get();
    socket->setReadBufferSize(kSocketBufferBytes);
    // Started here and not at the first byte, so connecting and waiting for the server's first
    // answer count as silence too.
    m_quiet.start();
    m_wakeup.wakeOn(socket, &QLocalSocket::readyRead);
    m_wakeup.wakeOn(socket, &QLocalSocket::disconnected);
    m_wakeup.wakeOn(socket, &QLocalSocket::errorOccurred);
    m_wakeup.wakeOn(m_cancel);
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [this] { m_quiet.restart(); });
    QObject::connect(socket, &QLocalSocket::disconnected, socket, [this] { m_disconnected = true; });
    // The server closing is not recorded as an error, because it is the normal end of a body
    // without a length. The first transport error is kept. The connection counts as gone in either
    // case, so a connect that fails also ends the waits.
    QObject::connect(socket, &QLocalSocket::errorOccurred, socket, [this](QLocalSocket::LocalSocketError error) {
        // Named, not Qt's own text: that is in the desktop's language, and this goes to the log too.
        if (error != QLocalSocket::PeerClosedError && m_socketError.isEmpty())
            m_socketError = QStringLiteral("The connection to the server failed (%1)")
                                .arg(QLatin1String(QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(int(error))));
        m_disconnected = true;
    });
    // The handlers are attached before connectToServer(), since a local connect can succeed or
    // fail within that call.
    QObject::connect(socket, &QLocalSocket::connected, socket, [this] {
        QByteArray head = m_request.method + ' ' + m_request.path + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
                          "Content-Length: " + QByteArray::number(m_request.body.size()) + "\r\n";
        for (const auto& [name, value] : m_request.headers) head += name + ": " + value + "\r\n";
        m_socket->write(head + "\r\n" + m_request.body);
    });
    socket->connectToServer(m_request.socketPath);
}

LocalHttpStream::~LocalHttpStream()
{
    // Cuts all signal connections first: abort() can emit disconnected(), and the socket outlives
    // m_wakeup, which is declared after it and so destroyed before it.
    m_socket->disconnect();
    m_socket->abort();
}

QCoro::Task<LocalHttpStream::Wait> LocalHttpStream::waitForHeaders(QDeadlineTimer deadline)
{
    return waitUntil(deadline, &LocalHttpStream::headersReady);
}

QCoro::Task<LocalHttpStream::Wait> LocalHttpStream::waitForBody(QDeadlineTimer deadline)
{
    return waitUntil(deadline, &LocalHttpStream::bodyReady);
}

// The order of the checks decides the result: cancellation wins over data, and data in hand wins
// over a passed deadline. Each sleep ends at the nearer limit. With 30 s left to the deadline and
// 50 s of a 120 s inactivity limit used, it sleeps at most 30 s and then reports Overdue. An
// earlier wake-up just runs the checks again.
QCoro::Task<LocalHttpStream::Wait> LocalHttpStream::waitUntil(QDeadlineTimer deadline,
                                                                   bool (LocalHttpStream::*ready)())
{
    for (;;) {
        if (m_cancel.isCancelled()) co_return Wait::Cancelled;
        if ((this->*ready)()) co_return Wait::Ready;
        if (deadline.hasExpired()) co_return Wait::Overdue;
        const auto quiet = std::chrono::milliseconds(m_quiet.elapsed());
        if (quiet >= m_request.inactivityTimeout) co_return Wait::Inactive;
        co_await m_wakeup.wait(std::min(timeLeft(deadline), m_request.inactivityTimeout - quiet));
    }
}

// Pulls until the blank line after the headers is found, the exchange fails, or a pull brings
// nothing new. Returns true on failure as well, so the caller must look at failed() after Ready.
bool LocalHttpStream::headersReady()
{
    while (m_phase == Phase::Headers) {
        const qsizetype before = m_raw.size();
        pull();
        if (m_phase == Phase::Failed) break;
        const qsizetype end = m_raw.indexOf("\r\n\r\n");
        if (end >= 0) {
            parseHeaders(end);
            break;
        }
        // pull() takes nothing more once m_raw holds this much, so headers that have not ended by
        // now never could.
        if (m_raw.size() >= kPullBytes) {
            m_notHttp = true;
            fail(QStringLiteral("Invalid response"));
        } else if (m_raw.size() == before) {
            // Received bytes can still be buffered after the server has closed, so the end counts
            // only once the buffer is empty. A transport error is reported first; otherwise a
            // partial head means no valid HTTP, and no bytes at all means no answer.
            if (m_disconnected && m_socket->bytesAvailable() == 0) {
                m_notHttp = m_socketError.isEmpty() && !m_raw.isEmpty();
                fail(!m_socketError.isEmpty() ? m_socketError
                     : m_notHttp              ? QStringLiteral("Invalid response")
                                              : QStringLiteral("The connection closed without an answer"));
            }
            break;
        }
    }
    return m_phase != Phase::Headers;
}

void LocalHttpStream::parseHeaders(qsizetype end)
{
    const QByteArray head = m_raw.left(end);
    // Drops the head and its four terminating bytes; what stays in m_raw is the start of the body.
    m_raw.remove(0, end + 4);
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines)
        if (line.endsWith('\r')) line.chop(1);
    const QByteArray& statusLine = lines.first();
    // In "HTTP/1.1 200 OK" the space is at index 8 and the code at 9 to 11, so 12 characters are
    // the least that can hold a status. The reason text may be missing.
    bool ok = statusLine.startsWith("HTTP/1.") && statusLine.size() >= 12 && statusLine.at(8) == ' ';
    const int status = ok ? statusLine.mid(9, 3).toInt(&ok) : 0;
    if (!ok || status < 100) {
        m_notHttp = true;
        fail(QStringLiteral("Invalid response"));
        return;
    }
    m_status = status;
    m_framing = Framing::UntilClose;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        // Chunked framing wins over a length whichever header comes first: it replaces a length
        // already seen, and a later length is skipped.
        if (name == "transfer-encoding" && value.toLower().contains("chunked")) {
            m_framing = Framing::Chunked;
        } else if (name == "content-length" && m_framing != Framing::Chunked) {
            m_remaining = value.toLongLong(&ok);
            if (!ok || m_remaining < 0) {
                m_notHttp = true;
                fail(QStringLiteral("Invalid response"));
                return;
            }
            m_framing = Framing::Length;
        }
    }
    // An empty body of known length is complete at once; no further bytes would come to end it.
    m_phase = m_framing == Framing::Length && m_remaining == 0 ? Phase::Done : Phase::Body;
    m_pending = !m_raw.isEmpty();  // body bytes that came with the headers
}

// A closed connection counts as ready, so that readBody() runs once more and settles whether the
// body is complete or cut off.
bool LocalHttpStream::bodyReady()
{
    // Raw bytes in hand count only when decoding stopped at the caller's limit: otherwise they
    // are an unfinished piece of framing that needs more.
    return m_phase != Phase::Body || m_pending || m_socket->bytesAvailable() > 0 || m_disconnected;
}

void LocalHttpStream::pull()
{
    if (m_raw.size() >= kPullBytes || m_phase == Phase::Failed || !m_socket->isOpen()) return;
    // Every byte counts, framing too: chunk extensions or trailers without end carry no body.
    const qint64 room = m_request.maxReceivedBytes - m_received;
    // Reaching the limit exactly is allowed; only further waiting bytes fail the exchange. With a
    // limit of 100000 and 65536 received, the next read takes at most 34464.
    if (room <= 0) {
        if (m_socket->bytesAvailable() > 0) {
            m_tooLarge = true;
            fail(QStringLiteral("The answer is larger than %1 bytes").arg(m_request.maxReceivedBytes));
        }
        return;
    }
    const QByteArray bytes = m_socket->read(std::min<qint64>(kPullBytes - m_raw.size(), room));
    m_received += bytes.size();
    m_raw += bytes;
}

// Decodes what is already in m_raw before pulling more, and stops at the limit, at the end of the
// body, on failure, or when the socket has nothing new.
QByteArray LocalHttpStream::readBody(qint64 maxBytes)
{
    QByteArray out;
    m_pending = false;
    bool needMore = m_raw.isEmpty();
    while (m_phase == Phase::Body && out.size() < maxBytes) {
        if (needMore) {
            const qsizetype before = m_raw.size();
            pull();
            if (m_raw.size() == before) break;
        }
        needMore = !decodeStep(out, maxBytes);
    }
    // Set even if m_raw happens to be empty, so the next waitForBody() returns at once and the
    // following read may yield nothing.
    m_pending = m_phase == Phase::Body && out.size() >= maxBytes;
    // Only a body that runs until the close may end this way; with a length or chunks, reaching
    // Done needs the last byte or the final empty line.
    if (m_phase == Phase::Body && !m_pending && m_disconnected && m_socket->bytesAvailable() == 0) {
        if (m_framing == Framing::UntilClose && m_raw.isEmpty()) m_phase = Phase::Done;
        else fail(m_socketError.isEmpty() ? QStringLiteral("The connection closed before the answer was complete") : m_socketError);
    }
    return out;
}

// Does one step and returns true if it changed anything, including a failure, which the loop in
// readBody() sees by the phase. For "5\r\nhello\r\n0\r\n\r\n" the chunk states run Size, Data,
// DataEnd, Size, Trailer, and the last empty line sets Done.
bool LocalHttpStream::decodeStep(QByteArray& out, qint64 maxBytes)
{
    if (m_raw.isEmpty()) return false;
    const auto takeData = [&](qint64 limit) {
        // With 100 bytes left in a chunk, 30 in hand and room for 8, it takes 8; m_remaining then
        // keeps 92 for later calls.
        const qint64 n = std::min<qint64>({limit, maxBytes - out.size(), m_raw.size()});
        out.append(m_raw.constData(), n);
        m_raw.remove(0, n);
        return n;
    };
    switch (m_framing) {
    case Framing::UntilClose: takeData(m_raw.size()); return true;
    case Framing::Length:
        m_remaining -= takeData(m_remaining);
        if (m_remaining == 0) m_phase = Phase::Done;
        return true;
    case Framing::Chunked: break;
    }
    if (m_chunkState == ChunkState::Data) {
        m_remaining -= takeData(m_remaining);
        if (m_remaining == 0) m_chunkState = ChunkState::DataEnd;
        return true;
    }
    QByteArray line;
    if (!takeLine(line)) return false;
    switch (m_chunkState) {
    case ChunkState::Size: {
        bool ok = false;
        // The size is hexadecimal and anything from a semicolon on is ignored: "1a;x=y" gives 26.
        // A number too big for 64 bits clears ok and fails the answer.
        const qint64 size = line.left(line.indexOf(';') < 0 ? line.size() : line.indexOf(';')).trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0) {
            fail(QStringLiteral("The answer's chunked framing is broken"));
            return true;
        }
        m_remaining = size;
        m_chunkState = size == 0 ? ChunkState::Trailer : ChunkState::Data;
        return true;
    }
    case ChunkState::DataEnd:
        if (!line.isEmpty()) fail(QStringLiteral("The answer's chunked framing is broken"));
        m_chunkState = ChunkState::Size;
        return true;
    case ChunkState::Trailer:
        if (line.isEmpty()) m_phase = Phase::Done;
        return true;
    case ChunkState::Data: break;
    }
    return true;
}

// Takes one line ended by LF or CR LF. An unfinished line stays in m_raw and is searched again
// when more bytes have come.
bool LocalHttpStream::takeLine(QByteArray& line)
{
    const qsizetype end = m_raw.indexOf('\n');
    if (end < 0) {
        // Without this limit an endless line would fill m_raw until pull() stops reading, and
        // decoding could never go on.
        if (m_raw.size() > kMaxFramingLine) fail(QStringLiteral("The answer's chunked framing is broken"));
        return false;
    }
    line = m_raw.left(end);
    if (line.endsWith('\r')) line.chop(1);
    m_raw.remove(0, end + 1);
    return true;
}

void LocalHttpStream::fail(const QString& error)
{
    m_phase = Phase::Failed;
    m_error = error;
}
