#pragma once

#include <string>
#include <string_view>
#include <vector>

// Cuts a byte stream into lines, on bytes: LF, CR, CR LF (also when the two arrive in separate
// chunks), VT, FF and the UTF-8 forms of NEL, U+2028 and U+2029. Bytes are never decoded here, so
// a multi-byte character split between chunks reaches its line whole.
class LineSplitter final {
public:
    // A line longer than `maxLine` bytes is handed out cut to its first `maxLine` bytes; the rest
    // of it is dropped as it comes, so a stream without line ends costs no more than that.
    explicit LineSplitter(std::size_t maxLine = std::string::npos) : m_maxLine(maxLine) {}

    // The complete lines that `chunk` finishes, in order, without their ends.
    std::vector<std::string> push(std::string_view chunk);
    // Bytes received after the last complete line.
    const std::string& pending() const { return m_buffer; }

private:
    std::size_t m_maxLine;
    std::string m_buffer;
    bool m_skipLineFeed = false;  // the last line ended with CR: a LF right after it belongs to it
};
