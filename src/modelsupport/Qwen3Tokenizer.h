#pragma once

#include "modelsupport/TokenizerError.h"
#include "base/Result.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// The byte-level BPE tokenizer of the speech model's text vocabulary, in GPT-2's manner: text is
// cut at blanks, line feeds and tabs, each piece's UTF-8 bytes are written through the byte-to-
// unicode table, merged by rank, and looked up in the vocabulary. Special tokens in the input are
// plain text; the caller builds the prompt from fixed ids. Texts are UTF-8; characters are
// grapheme clusters.
//
// Loading fills the tables (it adds to what is there). Afterwards the tokenizer is only read, and
// reading from several threads at once is safe while nobody loads.
class Qwen3Tokenizer final {
public:
    Qwen3Tokenizer() = default;

    // Loads "vocab.json", then "tokenizer_config.json" and "merges.txt" from the same folder when
    // they exist, and prints a summary line on standard output.
    Result<void, TokenizerError> load(const std::filesystem::path& vocabFile);
    // Takes "added_tokens_decoder" entries (decimal id → {"content": text}); they override
    // vocabulary entries with the same id or text.
    Result<void, TokenizerError> loadAddedTokens(const std::filesystem::path& configFile);
    // One merge per line, two tokens separated by one blank; a merge's rank is its line index.
    Result<void, TokenizerError> loadMerges(const std::filesystem::path& mergesFile);

    // The ids of the text alone, without special tokens; tokens missing from the vocabulary are
    // dropped. Never fails.
    std::vector<int> encode(std::string_view text) const;
    // Special tokens ("<|…|>") are dropped; blanks and tabs at both ends are removed.
    std::string decode(std::span<const int> ids) const;
    std::vector<std::string> bpe(std::string_view piece) const;
    std::optional<int> tokenId(std::string_view token) const;
    std::optional<std::string> token(int id) const;
    void printTokenMappings() const;

    // The text's pieces in byte-level form: a blank, line feed or tab begins a new piece.
    static std::vector<std::string> preTokenize(std::string_view text);
    static std::string encodeByteLevel(std::string_view piece);
    static std::string decodeByteLevel(std::string_view token);

    std::size_t tokenCount() const { return m_idToToken.size(); }
    std::size_t mergeCount() const { return m_bpeMerges.size(); }

    int eosTokenId = 151643;
    int padTokenId = 151643;
    int bosTokenId = 151644;

private:
    void setToken(int id, const std::string& text);

    std::unordered_map<int, std::string> m_idToToken;
    std::unordered_map<std::string, int> m_tokenToId;
    std::vector<std::pair<std::string, std::string>> m_bpeMerges;
    std::unordered_map<std::string, int> m_bpeMergeRanks;  // "first second" → rank
};
