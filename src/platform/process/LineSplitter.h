#pragma once

#include <string>
#include <string_view>
#include <vector>

// Cuts a byte stream into lines, on bytes: LF, CR, CR LF (also when the two arrive in separate
// chunks), VT, FF and the UTF-8 forms of NEL, U+2028 and U+2029. Bytes are never decoded here, so
// a multi-byte character split between chunks reaches its line whole.
class LineSplitter final {
public:
    // The complete lines that `chunk` finishes, in order, without their ends.
    std::vector<std::string> push(std::string_view chunk);
    // Bytes received after the last complete line.
    const std::string& pending() const { return m_buffer; }

private:
    std::string m_buffer;
    bool m_skipLineFeed = false;  // the last line ended with CR: a LF right after it belongs to it
};
