#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Cuts a long text into pieces of at most `maxWords` words for synthesis, preferring a sentence
// end, then ";", ":" or ",", then a conjunction, then a prepositional phrase, and only then the
// middle of a clause. A word is a run of characters other than the blank (U+0020); line breaks
// and tabs do not separate words. Texts are UTF-8; characters are grapheme clusters. Stateless.
namespace TextChunker {

inline constexpr int kDefaultMaxWords = 35;

struct Piece {
    std::string text;       // the piece's words joined by single blanks (not trimmed)
    std::size_t consumed;   // bytes of the source text the piece covers
};

// The pieces in text order, each trimmed of white space and never empty. A `maxWords` below 1
// counts as 1.
std::vector<std::string> chunk(std::string_view text, int maxWords = kDefaultMaxWords);

// The first piece of `text`. `consumed` is measured in the source, so the next piece starts right
// after it even where words were separated by runs of blanks.
Piece nextChunk(std::string_view text, int maxWords = kDefaultMaxWords);

// The length in characters of `text` up to and including its last sentence end: ".", "!" or "?"
// followed by white space or by nothing, at character index 32 or later.
std::optional<std::size_t> findSentenceEnd(std::string_view text);

}  // namespace TextChunker
