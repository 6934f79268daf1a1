#include "platform/process/LineSplitter.h"

#include <algorithm>

namespace {

// Length of the line end starting at `text[i]`: 0 when there is none, -1 when the bytes so far
// could still begin one (a multi-byte end cut by the chunk boundary).
int lineEndLength(std::string_view text, std::size_t i)
{
    const auto byte = static_cast<unsigned char>(text[i]);
    const std::size_t left = text.size() - i;
    switch (byte) {
    case '\n': case '\v': case '\f': return 1;
    case '\r': return left >= 2 && text[i + 1] == '\n' ? 2 : 1;
    case 0xC2:  // NEL is C2 85
        if (left < 2) return -1;
        return static_cast<unsigned char>(text[i + 1]) == 0x85 ? 2 : 0;
    case 0xE2:  // U+2028 and U+2029 are E2 80 A8 and E2 80 A9
        if (left < 2) return -1;
        if (static_cast<unsigned char>(text[i + 1]) != 0x80) return 0;
        if (left < 3) return -1;
        return (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xA8 ? 3 : 0;
    default: return 0;
    }
}

}  // namespace

std::vector<std::string> LineSplitter::push(std::string_view chunk)
{
    if (m_skipLineFeed && !chunk.empty()) {
        m_skipLineFeed = false;
        if (chunk.front() == '\n') chunk.remove_prefix(1);
    }
    m_buffer.append(chunk);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < m_buffer.size();) {
        const int length = lineEndLength(m_buffer, i);
        if (length < 0) break;
        if (length == 0) {
            ++i;
            continue;
        }
        lines.emplace_back(m_buffer, start, std::min(i - start, m_maxLine));
        // A CR that ends the buffer may be the first half of CR LF; the LF comes with the next chunk.
        if (m_buffer[i] == '\r' && length == 1 && i + 1 == m_buffer.size()) m_skipLineFeed = true;
        i += static_cast<std::size_t>(length);
        start = i;
    }
    m_buffer.erase(0, start);
    // An over-long line keeps its head, and its last two bytes, which may begin a multi-byte end.
    if (m_buffer.size() > m_maxLine && m_buffer.size() - m_maxLine > 2) m_buffer.erase(m_maxLine, m_buffer.size() - m_maxLine - 2);
    return lines;
}
