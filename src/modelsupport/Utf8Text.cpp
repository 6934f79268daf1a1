/*
 * Segments and trims UTF-8 through ICU, counting every position in bytes of the caller's text. The
 * two functions share no state; a trimmed view points into its input, which must outlive it.
 */
#include "modelsupport/Utf8Text.h"

#include "base/UniqueCPtr.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>

namespace Utf8Text {

std::vector<std::size_t> graphemeBoundaries(std::string_view text)
{
    std::vector<std::size_t> bounds{0};
    if (text.empty()) return bounds;
    UErrorCode status = U_ZERO_ERROR;
    UniqueCPtr<UText, utext_close> ut(utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    UniqueCPtr<UBreakIterator, ubrk_close> it(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
    // Both opens report through the same status, and ICU calls do nothing once it holds a failure,
    // so one check below covers all three.
    if (U_SUCCESS(status)) ubrk_setUText(it.get(), ut.get(), &status);
    if (U_FAILURE(status)) {
        for (std::size_t i = 1; i <= text.size(); ++i) bounds.push_back(i);
        return bounds;
    }
    // The iterator starts at 0, already in the list, and its last boundary is text.size(). An "e"
    // with a combining acute accent (3 bytes) gives 0, 3.
    for (int32_t b = ubrk_next(it.get()); b != UBRK_DONE; b = ubrk_next(it.get())) bounds.push_back(static_cast<std::size_t>(b));
    return bounds;
}

std::string_view trimmed(std::string_view text, bool (*strip)(std::int32_t codePoint))
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t begin = 0, end = static_cast<int32_t>(text.size());
    while (begin < end) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, end, c);
        // ICU sets c negative for an ill-formed sequence, so strip sees only valid code points.
        if (c < 0 || !strip(c)) break;
        begin = next;
    }
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !strip(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

}  // namespace Utf8Text
