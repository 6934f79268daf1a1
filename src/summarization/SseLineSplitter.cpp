/*
 * Collects bytes in m_partial until a terminator arrives and returns each finished line, empty
 * ones included. The carriage return flag and the partial line carry over between calls, and an
 * overflow is permanent.
 */
#include "summarization/SseLineSplitter.h"

QByteArrayList SseLineSplitter::feed(const QByteArray& data)
{
    QByteArrayList lines;
    if (m_overflowed) return lines;
    qsizetype start = 0;
    const qsizetype size = data.size();
    // An empty piece leaves the flag set, so the LF is still recognised in the piece after it.
    if (m_afterCarriageReturn && size > 0) {
        m_afterCarriageReturn = false;
        if (data.at(0) == '\n') start = 1;
    }
    for (qsizetype i = start; i < size; ++i) {
        const char c = data.at(i);
        if (c != '\n' && c != '\r') continue;
        // Lines completed earlier in this call are still returned; only the one that is too long
        // is dropped.
        if (m_partial.size() + (i - start) > m_maxLineBytes) {
            m_overflowed = true;
            m_partial.clear();
            return lines;
        }
        m_partial.append(data.constData() + start, i - start);
        lines.append(std::exchange(m_partial, QByteArray()));
        if (c == '\r') {
            if (i + 1 < size) {
                if (data.at(i + 1) == '\n') ++i;
            } else {
                m_afterCarriageReturn = true;
            }
        }
        start = i + 1;
    }
    if (start < size) {
        if (m_partial.size() + (size - start) > m_maxLineBytes) {
            m_overflowed = true;
            m_partial.clear();
            return lines;
        }
        m_partial.append(data.constData() + start, size - start);
    }
    return lines;
}

QByteArray SseLineSplitter::takeRest()
{
    m_afterCarriageReturn = false;
    return std::exchange(m_partial, QByteArray());
}
