/*
 * Converts between UTF-8 text and token ids by byte-level pair merging. encode cuts the text and
 * byte-encodes it in preTokenize, merges each piece in bpe and looks up the ids; decode goes from
 * ids through token texts back to bytes. load comes first: it fills the two id maps, then takes
 * added tokens and merges from files beside the vocabulary. With no merges loaded, encode looks up
 * whole characters instead. The const methods read these tables without a lock.
 */
#include "modelsupport/Qwen3Tokenizer.h"
#include "modelsupport/Utf8Text.h"
#include "base/RegularFileOpen.h"

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// GPT-2's byte-to-unicode table: printable bytes stand for themselves, the other 68 bytes for
// U+0100 upwards in byte order.
struct ByteTables {
    std::array<std::string, 256> encoder;
    std::unordered_map<UChar32, std::uint8_t> decoder;

    ByteTables()
    {
        UChar32 next = 0x100;
        for (int b = 0; b < 256; ++b) {
            // The bytes left out are 0x00 to 0x20, 0x7F to 0xA0 and 0xAD. Counting up from U+0100,
            // the line feed 0x0A becomes U+010A (Ċ) and the blank 0x20 becomes U+0120 (Ġ).
            const bool printable = (b >= 0x21 && b <= 0x7E) || (b >= 0xA1 && b <= 0xAC) || (b >= 0xAE && b <= 0xFF);
            const UChar32 c = printable ? b : next++;
            char utf8[4];
            int32_t length = 0;
            // The macro writes without a bounds check. The highest code point here is U+0143,
            // which takes two of the four bytes.
            U8_APPEND_UNSAFE(utf8, length, c);
            encoder[static_cast<std::size_t>(b)] = std::string(utf8, static_cast<std::size_t>(length));
            decoder[c] = static_cast<std::uint8_t>(b);
        }
    }
};

const ByteTables& byteTables()
{
    static const ByteTables tables;  // built once, thread-safe
    return tables;
}

std::string fileName(const std::filesystem::path& path)
{
    return path.filename().string();
}

Result<std::string, TokenizerError> readFile(const std::filesystem::path& path)
{
    Result<std::string, RegularFile::OpenError> bytes = RegularFile::readAll(path);
    if (!bytes) return unexpected(TokenizerError{TokenizerError::Kind::UnreadableFile, fileName(path) + ": " + bytes.error().reason()});
    return std::move(*bytes);
}

Result<nlohmann::json, TokenizerError> readJSON(const std::filesystem::path& path)
{
    auto bytes = readFile(path);
    if (!bytes) return unexpected(std::move(bytes).error());
    // The last argument turns exceptions off, so broken JSON comes back as a discarded value.
    auto json = nlohmann::json::parse(*bytes, nullptr, false);
    if (json.is_discarded()) return unexpected(TokenizerError{TokenizerError::Kind::MalformedJSON, fileName(path)});
    return json;
}

// A decimal integer with an optional sign and nothing else around it.
std::optional<int> parseId(const std::string& text)
{
    // Skips one sign at most. An empty text or a lone sign leaves no digits and gives no id, which
    // also makes text[0] valid at the end.
    std::size_t i = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
    if (i == text.size()) return std::nullopt;
    long long value = 0;
    for (std::size_t k = i; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9') return std::nullopt;
        value = value * 10 + (text[k] - '0');
        // Tested after each digit, so value is at most INT_MAX before it is multiplied by ten and
        // long long can't overflow. The limit applies to the magnitude, so "-2147483648" is
        // refused as well.
        if (value > INT_MAX) return std::nullopt;
    }
    return static_cast<int>(text[0] == '-' ? -value : value);
}

bool isValidUTF8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        // U8_NEXT moves i past one code point and makes c negative on an ill-formed sequence.
        // Empty text counts as valid.
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

bool isLineBreak(UChar32 c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Blanks, tabs and the other space separators; not line breaks.
bool isBlank(UChar32 c)
{
    return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

}  // namespace

// The later entry wins in both maps, but they need not be exact inverses: after (5, "a") and (5,
// "b"), id 5 gives "b" while both texts lead to 5.
void Qwen3Tokenizer::setToken(int id, const std::string& text)
{
    m_idToToken[id] = text;
    m_tokenToId[text] = id;
}

Result<void, TokenizerError> Qwen3Tokenizer::load(const std::filesystem::path& vocabFile)
{
    auto json = readJSON(vocabFile);
    if (!json) return unexpected(std::move(json).error());
    const auto invalid = unexpected(TokenizerError{TokenizerError::Kind::InvalidFormat, "Expected {token: id} dictionary"});
    if (!json->is_object()) return invalid;
    // Ids are checked in a pass of their own, so a vocabulary with a bad id leaves the tables as
    // they were.
    for (const auto& [token, id] : json->items())
        if (!id.is_number_integer() || id.get<long long>() < INT_MIN || id.get<long long>() > INT_MAX) return invalid;
    for (const auto& [token, id] : json->items()) setToken(id.get<int>(), token);

    const std::filesystem::path folder = vocabFile.parent_path();
    std::error_code error;
    // Has to follow the vocabulary loop, because setToken lets the later entry win. With an error
    // code, exists doesn't throw, and a path it can't examine counts as absent. If this step or
    // the merges fail, the vocabulary stays loaded.
    if (std::filesystem::exists(folder / "tokenizer_config.json", error))
        if (auto added = loadAddedTokens(folder / "tokenizer_config.json"); !added) return added;
    if (std::filesystem::exists(folder / "merges.txt", error))
        if (auto merges = loadMerges(folder / "merges.txt"); !merges) return merges;
    std::printf("Loaded tokenizer with %zu tokens, %zu merges\n", m_idToToken.size(), m_bpeMerges.size());
    std::fflush(stdout);
    return {};
}

Result<void, TokenizerError> Qwen3Tokenizer::loadAddedTokens(const std::filesystem::path& configFile)
{
    auto json = readJSON(configFile);
    if (!json) return unexpected(std::move(json).error());
    // A config without a usable token table is not an error: the call succeeds and adds nothing.
    if (!json->is_object()) return {};
    const auto decoder = json->find("added_tokens_decoder");
    if (decoder == json->end() || !decoder->is_object()) return {};
    // One entry that is not an object discards the whole table, whereas an object with a bad id or
    // without text content is skipped on its own below.
    for (const auto& [key, entry] : decoder->items())
        if (!entry.is_object()) return {};

    int count = 0;
    for (const auto& [key, entry] : decoder->items()) {
        const auto id = parseId(key);
        const auto content = entry.find("content");
        if (!id || content == entry.end() || !content->is_string()) continue;
        setToken(*id, content->get<std::string>());
        ++count;
    }
    std::printf("Loaded %d added tokens from tokenizer_config.json\n", count);
    std::fflush(stdout);
    return {};
}

Result<void, TokenizerError> Qwen3Tokenizer::loadMerges(const std::filesystem::path& mergesFile)
{
    auto text = readFile(mergesFile);
    if (!text) return unexpected(std::move(text).error());
    // Checked for the whole file before the scan, so a broken file adds no merges.
    if (!isValidUTF8(*text))
        return unexpected(TokenizerError{TokenizerError::Kind::UnreadableFile, fileName(mergesFile) + ": not valid UTF-8"});

    const auto* bytes = reinterpret_cast<const uint8_t*>(text->data());
    const auto length = static_cast<int32_t>(text->size());
    int index = 0;
    std::size_t lineStart = 0;
    const auto takeLine = [&](std::string_view line) {
        const int rank = index++;
        if (line.empty() || line.front() == '#') return;
        const std::size_t blank = line.find(' ');
        if (blank == std::string_view::npos || line.find(' ', blank + 1) != std::string_view::npos) return;
        std::string first(line.substr(0, blank)), second(line.substr(blank + 1));
        if (first.empty() || second.empty()) return;
        // The key is built before the next line moves both strings away. A repeated pair takes the
        // later rank here but is listed twice in m_bpeMerges.
        m_bpeMergeRanks[first + " " + second] = rank;
        m_bpeMerges.emplace_back(std::move(first), std::move(second));
    };
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // CR LF counts as two breaks with an empty line between them, which uses up an index.
        // Ranks then grow faster but keep their order, and bpe relies on nothing but the order.
        if (!isLineBreak(c)) continue;
        // start is where the break begins and i is where it ends, so a break of several bytes,
        // such as the three of U+2028, stays out of both lines.
        takeLine(std::string_view(*text).substr(lineStart, static_cast<std::size_t>(start) - lineStart));
        lineStart = static_cast<std::size_t>(i);
    }
    // The rest after the last break is a line as well. If the file ends with a break, it is empty
    // and takeLine drops it.
    takeLine(std::string_view(*text).substr(lineStart));
    return {};
}

std::vector<std::string> Qwen3Tokenizer::preTokenize(std::string_view text)
{
    std::vector<std::string> pieces;
    std::string current;
    const std::vector<std::size_t> bounds = Utf8Text::graphemeBoundaries(text);
    // Two neighbouring bounds enclose one character. Adding to i, rather than subtracting from the
    // unsigned size, keeps an empty list from wrapping around.
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const std::string_view character = text.substr(bounds[i], bounds[i + 1] - bounds[i]);
        // The separator closes the running piece and becomes the head of the next: "a b  c" is cut
        // into "a", " b", " " and " c". Comparison is by whole cluster, so CR LF, a single
        // cluster, doesn't equal a line feed and stays inside its piece.
        if (character == " " || character == "\n" || character == "\t") {
            if (!current.empty()) pieces.push_back(encodeByteLevel(current));
            current.assign(character);
        } else {
            current.append(character);
        }
    }
    if (!current.empty()) pieces.push_back(encodeByteLevel(current));
    return pieces;
}

std::string Qwen3Tokenizer::encodeByteLevel(std::string_view piece)
{
    const ByteTables& tables = byteTables();
    std::string out;
    // Without the cast, bytes from 0x80 up would give a wrong index where char is signed. The
    // blank in " b" comes out as Ġ, giving "Ġb".
    for (char byte : piece) out += tables.encoder[static_cast<unsigned char>(byte)];
    return out;
}

std::string Qwen3Tokenizer::decodeByteLevel(std::string_view token)
{
    const ByteTables& tables = byteTables();
    const auto* bytes = reinterpret_cast<const uint8_t*>(token.data());
    const auto length = static_cast<int32_t>(token.size());
    std::string out;
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // Code points outside the table and ill-formed bytes are copied unchanged. The plain blank
        // is one of them, since byte 0x20 is listed under U+0120; decode relies on this when it
        // puts a blank in front of a token.
        const auto it = c >= 0 ? tables.decoder.find(c) : tables.decoder.end();
        if (it != tables.decoder.end()) out.push_back(static_cast<char>(it->second));
        else out.append(token.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    // Bytes that don't form valid UTF-8, such as a token holding half a character, make the result
    // the token as it was passed in.
    return isValidUTF8(out) ? out : std::string(token);
}

std::vector<std::string> Qwen3Tokenizer::bpe(std::string_view piece) const
{
    // Starts with one symbol per code point, which in byte-level text means one per original byte.
    std::vector<std::string> word;
    const auto* bytes = reinterpret_cast<const uint8_t*>(piece.data());
    const auto length = static_cast<int32_t>(piece.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        word.emplace_back(piece.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }

    // Each round joins the neighbouring pair of lowest rank wherever it occurs, and the loop stops
    // when no pair has a rank. With "l l" at rank 2 and "h e" at rank 5, h e l l o becomes h e ll
    // o, then he ll o. A round removes at least one symbol, so the loop ends.
    while (word.size() > 1) {
        std::optional<std::pair<std::size_t, int>> best;  // position, rank
        for (std::size_t i = 0; i + 1 < word.size(); ++i) {
            const auto rank = m_bpeMergeRanks.find(word[i] + " " + word[i + 1]);
            if (rank != m_bpeMergeRanks.end() && (!best || rank->second < best->second)) best = {{i, rank->second}};
        }
        if (!best) break;
        const std::string first = word[best->first], second = word[best->first + 1];
        std::vector<std::string> merged;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (i + 1 < word.size() && word[i] == first && word[i + 1] == second) {
                merged.push_back(first + second);
                // Skips the right half of the joined pair, so overlapping matches are not both
                // taken: a a a becomes aa a.
                ++i;
            } else {
                merged.push_back(word[i]);
            }
        }
        word = std::move(merged);
    }
    return word;
}

std::vector<int> Qwen3Tokenizer::encode(std::string_view text) const
{
    std::vector<int> ids;
    // This path looks up the raw characters, not their byte-level form, so a blank matches only a
    // vocabulary entry spelled as a plain blank.
    if (m_bpeMerges.empty()) {
        const std::vector<std::size_t> bounds = Utf8Text::graphemeBoundaries(text);
        for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
            const auto it = m_tokenToId.find(std::string(text.substr(bounds[i], bounds[i + 1] - bounds[i])));
            if (it != m_tokenToId.end()) ids.push_back(it->second);
        }
        return ids;
    }
    for (const std::string& piece : preTokenize(text))
        for (const std::string& token : bpe(piece)) {
            const auto it = m_tokenToId.find(token);
            if (it != m_tokenToId.end()) ids.push_back(it->second);
        }
    return ids;
}

std::string Qwen3Tokenizer::decode(std::span<const int> ids) const
{
    static const std::string kSpaceMark = "\xC4\xA0";  // "Ġ", the byte-level blank
    std::string text;
    for (int id : ids) {
        const auto it = m_idToToken.find(id);
        if (it == m_idToToken.end()) continue;
        const std::string& token = it->second;
        if (token.starts_with("<|") && token.ends_with("|>")) continue;
        // Tags without a bar, such as "<asr_text>", stay in the text and bypass byte decoding.
        if (token.starts_with("<") && token.ends_with(">") && token.find('|') == std::string::npos) {
            text += token;
            continue;
        }
        // A leading Ġ is replaced by a plain blank, which decodeByteLevel passes through: "Ġhi"
        // gives " hi". Tokens are decoded one at a time, so a character spread over two tokens is
        // not put together.
        text += token.starts_with(kSpaceMark) ? decodeByteLevel(" " + token.substr(kSpaceMark.size())) : decodeByteLevel(token);
    }
    // Trimming waits until the tokens are joined, so blanks between words survive. Line breaks at
    // the ends stay, because isBlank refuses them.
    return std::string(Utf8Text::trimmed(text, isBlank));
}

std::optional<int> Qwen3Tokenizer::tokenId(std::string_view token) const
{
    // The token is compared in vocabulary spelling, without byte encoding, so a caller has to
    // write a leading blank as Ġ.
    const auto it = m_tokenToId.find(std::string(token));
    if (it == m_tokenToId.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> Qwen3Tokenizer::token(int id) const
{
    const auto it = m_idToToken.find(id);
    if (it == m_idToToken.end()) return std::nullopt;
    return it->second;
}

void Qwen3Tokenizer::printTokenMappings() const
{
    // Words appear plain and with Ġ, and the line feed raw and as Ċ, because these are separate
    // vocabulary keys. The literals before "assistant" and "English" are split since a hex escape
    // would otherwise swallow the a or E that follows.
    static const std::array<const char*, 19> kTokens{
        "<|im_start|>", "<|im_end|>", "<|audio_start|>", "<|audio_end|>", "<|audio_pad|>", "<asr_text>", "<|endoftext|>",
        "system", "user", "assistant", "language", "English", "\xC4\xA0system", "\xC4\xA0user", "\xC4\xA0" "assistant",
        "\xC4\xA0language", "\xC4\xA0" "English", "\n", "\xC4\x8A",
    };
    std::printf("Token ID mappings:\n");
    for (const char* token : kTokens) {
        const auto id = tokenId(token);
        if (id) std::printf("  '%s' -> %d\n", token, *id);
        else std::printf("  '%s' -> NOT FOUND\n", token);
    }
    std::fflush(stdout);
}
