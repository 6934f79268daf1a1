#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// UTF-8 helpers shared by the tokenizer and the speech text chunker.
namespace Utf8Text {

// Byte offsets of the grapheme cluster boundaries of `text`, 0 and text.size() included. Falls
// back to every byte when ICU cannot segment, so callers never fail.
std::vector<std::size_t> graphemeBoundaries(std::string_view text);

// `text` without its leading and trailing code points for which `strip` is true. Trimming stops
// at an invalid sequence, which is kept.
std::string_view trimmed(std::string_view text, bool (*strip)(std::int32_t codePoint));

}  // namespace Utf8Text
