#pragma once

#include <QByteArray>
#include <QByteArrayList>

// Cuts a byte stream into lines as server-sent events define them: a line ends at LF, at CR, or
// at CR LF, and the terminator is not part of the line. A CR at the end of one piece and an LF at
// the start of the next are one terminator. Splitting bytes is safe for UTF-8 text: no byte of a
// multi-byte sequence is CR or LF.
class SseLineSplitter final {
public:
    // The lines completed by `data`, in order.
    QByteArrayList feed(const QByteArray& data);
    // What the stream left unterminated at its end (empty when it ended with a terminator).
    QByteArray takeRest();

private:
    QByteArray m_partial;
    bool m_afterCarriageReturn = false;
};
