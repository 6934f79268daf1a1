/*
 * Splits text by taking a first piece, then going on with what is left. chunk() trims the text and
 * calls nextChunk() until nothing remains, advancing each time by the piece's consumed bytes.
 * nextChunk() rebuilds the first words with single blanks, tries cuts in that copy from the most
 * to the least natural, and maps the chosen one back to a source offset. sentenceEndByte() finds
 * sentence ends for both nextChunk() and findSentenceEnd(), which reports them in characters
 * instead of bytes.
 */
#include "Qwen3TTS/TextChunker.h"
#include "modelsupport/Utf8Text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <span>

namespace {

// A cut that leaves fewer words before it is refused and the next kind is tried. With a word limit
// below 8 no cut can pass, so pieces end exactly at the limit.
constexpr std::size_t kMinPieceWords = 8;
constexpr std::size_t kMinSentenceEndIndex = 32;

// Tried in list order, not by position: an earlier entry wins even if a later one occurs further
// right. The blanks on both sides keep "and" from matching inside "sandy".
constexpr std::array<std::string_view, 15> kConjunctions{
    " and then ", " and ", " but ", " or ", " so ", " because ", " when ", " while ",
    " although ", " however ", " therefore ", " meanwhile ", " afterwards ", " finally ", " then ",
};
constexpr std::array<std::string_view, 9> kPrepositions{
    " in the ", " on the ", " at the ", " for the ", " with the ", " to the ", " from the ", " into the ", " onto the ",
};

UChar32 codePointAt(std::string_view text, std::size_t offset)
{
    UChar32 c;
    int32_t i = static_cast<int32_t>(offset);
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
    return c;
}

bool isWhiteSpace(UChar32 c)
{
    return u_isUWhiteSpace(c);
}

std::string_view trimmed(std::string_view text)
{
    return Utf8Text::trimmed(text, isWhiteSpace);
}

struct Word {
    std::size_t begin, end;  // byte offsets in the source
};

std::vector<Word> words(std::string_view text)
{
    std::vector<Word> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        // The last word has no blank after it: find() gives npos, which min() turns into the
        // text's end.
        const std::size_t end = std::min(text.find(' ', i), text.size());
        out.push_back({i, end});
        i = end;
    }
    return out;
}

// Later matches overwrite earlier ones, so the last sentence end wins. `characters` is written
// only when one is found.
std::optional<std::size_t> sentenceEndByte(std::string_view text, std::size_t* characters = nullptr)
{
    const std::vector<std::size_t> bounds = Utf8Text::graphemeBoundaries(text);
    std::optional<std::size_t> end;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const std::string_view character = text.substr(bounds[i], bounds[i + 1] - bounds[i]);
        if (character != "." && character != "!" && character != "?") continue;
        const bool last = i + 2 == bounds.size();
        // The dot in "3.5" is no end, as a digit follows. A mark closing nextChunk()'s candidate
        // counts, since the candidate stops at a whole word.
        if (i >= kMinSentenceEndIndex && (last || u_isUWhiteSpace(codePointAt(text, bounds[i + 1])))) {
            end = bounds[i + 1];
            if (characters) *characters = i + 1;
        }
    }
    return end;
}

std::string asciiLower(std::string_view text)
{
    std::string out(text);
    // Changing only ASCII letters keeps the byte length, so an offset found in the lowered copy is
    // valid in the candidate.
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return out;
}

}  // namespace

namespace TextChunker {

Piece nextChunk(std::string_view text, int maxWords)
{
    const std::size_t limit = static_cast<std::size_t>(std::max(maxWords, 1));
    const std::vector<Word> all = words(text);
    if (all.size() <= limit) return {std::string(text), text.size()};

    // The candidate joins the first words with single blanks; candidateStart maps each word back.
    std::string candidate;
    std::vector<std::size_t> candidateStart;
    for (std::size_t w = 0; w < limit; ++w) {
        if (w) candidate += ' ';
        candidateStart.push_back(candidate.size());
        candidate.append(text.substr(all[w].begin, all[w].end - all[w].begin));
    }
    // A cut at candidate byte k covers the source up to the same place in the same word.
    const auto pieceAt = [&](std::size_t k) -> std::optional<Piece> {
        std::string piece = candidate.substr(0, k);
        if (words(piece).size() < kMinPieceWords) return std::nullopt;
        // The last word starting at or before k holds the cut. For the source "aa  bb" the
        // candidate is "aa bb" with starts 0 and 3; k = 5 gives word 1 and source byte 4 + (5 - 3)
        // = 6.
        const std::size_t w = static_cast<std::size_t>(std::upper_bound(candidateStart.begin(), candidateStart.end(), k) - candidateStart.begin()) - 1;
        const std::size_t source = std::min(all[w].begin + (k - candidateStart[w]), all[w].end);
        return Piece{std::move(piece), source};
    };

    if (const auto end = sentenceEndByte(candidate))
        if (auto piece = pieceAt(*end)) return *piece;
    // The mark stays with the piece. Trying only its last occurrence is enough: an earlier one
    // would leave no more words.
    for (char mark : {';', ':', ','}) {
        const std::size_t at = candidate.rfind(mark);
        if (at == std::string::npos) continue;
        if (auto piece = pieceAt(at + 1)) return *piece;
    }
    const std::string lower = asciiLower(candidate);
    // The cut falls on the phrase's leading blank, so the phrase opens the next piece.
    for (const auto& phrases : {std::span<const std::string_view>(kConjunctions), std::span<const std::string_view>(kPrepositions)})
        for (std::string_view phrase : phrases) {
            const std::size_t at = lower.rfind(phrase);
            if (at == std::string::npos) continue;
            if (auto piece = pieceAt(at)) return *piece;
        }
    return {candidate, all[limit - 1].end};
}

std::vector<std::string> chunk(std::string_view text, int maxWords)
{
    std::string_view remaining = trimmed(text);
    if (remaining.empty()) return {};
    if (words(remaining).size() <= static_cast<std::size_t>(std::max(maxWords, 1))) return {std::string(remaining)};

    std::vector<std::string> pieces;
    while (!remaining.empty()) {
        const Piece piece = nextChunk(remaining, maxWords);
        if (const std::string_view t = trimmed(piece.text); !t.empty()) pieces.emplace_back(t);
        // A piece covers at least one word of the trimmed text, so the remainder shrinks and the
        // loop ends.
        remaining = trimmed(remaining.substr(std::min(piece.consumed, remaining.size())));
    }
    return pieces;
}

std::optional<std::size_t> findSentenceEnd(std::string_view text)
{
    std::size_t characters = 0;
    if (!sentenceEndByte(text, &characters)) return std::nullopt;
    return characters;
}

}  // namespace TextChunker
