#pragma once

#include <QByteArray>
#include <QByteArrayList>

// Cuts a byte stream into lines as server-sent events define them: a line ends at LF, at CR, or
// at CR LF, and the terminator is not part of the line. A CR at the end of one piece and an LF at
// the start of the next are one terminator. Splitting bytes is safe for UTF-8 text: no byte of a
// multi-byte sequence is CR or LF.
//
// A line longer than the limit is never held: the splitter stops and reports overflowed().
class SseLineSplitter final {
public:
    explicit SseLineSplitter(qsizetype maxLineBytes = 1 << 20) : m_maxLineBytes(maxLineBytes) {}

    // The lines completed by `data`, in order; none once a line has overflowed.
    QByteArrayList feed(const QByteArray& data);
    // What the stream left unterminated at its end (empty when it ended with a terminator).
    QByteArray takeRest();
    bool overflowed() const { return m_overflowed; }
    qsizetype maxLineBytes() const { return m_maxLineBytes; }

private:
    qsizetype m_maxLineBytes;
    QByteArray m_partial;
    bool m_afterCarriageReturn = false;
    bool m_overflowed = false;
};
