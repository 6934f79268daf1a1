#include "modelsupport/Qwen3Tokenizer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

const std::string G = "\xC4\xA0";    // Ġ, byte-level blank
const std::string C = "\xC4\x8A";    // Ċ, byte-level line feed
const std::string T = "\xC4\x89";    // byte-level tab (U+0109)

class TokenizerFiles {
public:
    TokenizerFiles()
    {
        char pattern[] = "/tmp/tokenizer-test.XXXXXX";
        m_dir = ::mkdtemp(pattern);
    }
    ~TokenizerFiles() { fs::remove_all(m_dir); }
    fs::path write(const std::string& name, const std::string& content) const
    {
        std::ofstream(m_dir / name, std::ios::binary) << content;
        return m_dir / name;
    }
    fs::path vocab() const { return m_dir / "vocab.json"; }

private:
    fs::path m_dir;
};

// A vocabulary whose merges spell "Hello" and " wor" and pair "a a"; the first line is a comment
// and line 9 is malformed, so ranks follow line numbers.
const std::string kVocab = R"({"Hello": 0, "Ġwor": 1, "l": 2, "d": 3, "a": 4, "aa": 5, "Ġ": 6, "<|im_start|>": 7, "<": 8, "|": 9,
  "<asr_text>": 10, "Ċ": 11, "ĉ": 12, "Ã": 13, "©": 14, "Ã©": 15, "Ġworld": 16, "x": 17})";
const std::string kMerges = "#version: 0.2\nl l\nH e\nll o\nHe llo\nĠ w\no r\nĠw or\na a\nbad line here\n";

class Qwen3TokenizerTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_files.write("vocab.json", kVocab);
        m_files.write("merges.txt", kMerges);
        ASSERT_TRUE(m_tokenizer.load(m_files.vocab()));
    }
    TokenizerFiles m_files;
    Qwen3Tokenizer m_tokenizer;
};

struct PieceCase {
    const char* name;
    std::string text;
    std::vector<std::string> pieces;
};

class PreTokenizeTest : public testing::TestWithParam<PieceCase> {};

TEST_P(PreTokenizeTest, CutsAtBlanksLineFeedsAndTabsOnly)
{
    EXPECT_EQ(Qwen3Tokenizer::preTokenize(GetParam().text), GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PreTokenizeTest,
    testing::Values(PieceCase{"words", "Hello world", {"Hello", G + "world"}},
                    PieceCase{"twoBlanks", "a  b", {"a", G, G + "b"}},
                    PieceCase{"leadingBlank", " x", {G + "x"}},
                    PieceCase{"twoLineFeeds", "\n\nx", {C, C + "x"}},
                    PieceCase{"tab", "a\tb", {"a", T + "b"}},
                    PieceCase{"punctuationStays", "Hi, there!", {"Hi,", G + "there!"}},
                    // CR LF is one character that is none of the three; so is a blank with a combining mark.
                    PieceCase{"crLf", "a\r\nb", {"a\xC4\x8D" + C + "b"}},
                    PieceCase{"combiningBlank", "a \xCC\x81" "b", {Qwen3Tokenizer::encodeByteLevel("a \xCC\x81" "b")}},
                    PieceCase{"empty", "", {}}),
    [](const testing::TestParamInfo<PieceCase>& info) { return std::string(info.param.name); });

TEST(ByteLevelTest, MapsEveryByteAndBack)
{
    EXPECT_EQ(Qwen3Tokenizer::encodeByteLevel(" "), G);
    EXPECT_EQ(Qwen3Tokenizer::encodeByteLevel("\n"), C);
    EXPECT_EQ(Qwen3Tokenizer::encodeByteLevel("A~"), "A~");
    EXPECT_EQ(Qwen3Tokenizer::encodeByteLevel(std::string(1, '\0')), "\xC4\x80");      // U+0100
    EXPECT_EQ(Qwen3Tokenizer::encodeByteLevel("\x7F"), "\xC4\xA1");                     // U+0121
    EXPECT_EQ(Qwen3Tokenizer::encodeByteLevel("\xAD"), "\xC5\x83");                     // U+0143
    EXPECT_EQ(Qwen3Tokenizer::encodeByteLevel("\xA1"), "\xC2\xA1");                     // stands for itself
    std::set<std::string> distinct;
    for (int b = 0; b < 256; ++b) distinct.insert(Qwen3Tokenizer::encodeByteLevel(std::string(1, static_cast<char>(b))));
    EXPECT_EQ(distinct.size(), 256u);
    const std::string valid = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
    EXPECT_EQ(Qwen3Tokenizer::decodeByteLevel(Qwen3Tokenizer::encodeByteLevel(valid)), valid);
}

TEST_F(Qwen3TokenizerTest, MergesByRankAndLooksUpIds)
{
    EXPECT_EQ(m_tokenizer.mergeCount(), 8u);
    EXPECT_EQ(m_tokenizer.bpe("Hello"), (std::vector<std::string>{"Hello"}));
    EXPECT_EQ(m_tokenizer.bpe(G + "world"), (std::vector<std::string>{G + "wor", "l", "d"}));
    EXPECT_EQ(m_tokenizer.encode("Hello world"), (std::vector<int>{0, 1, 2, 3}));
    // Three equal characters: only the first two merge in a pass, and nothing merges "aa a".
    EXPECT_EQ(m_tokenizer.bpe("aaa"), (std::vector<std::string>{"aa", "a"}));
    EXPECT_EQ(m_tokenizer.bpe("aaaa"), (std::vector<std::string>{"aa", "aa"}));
    EXPECT_TRUE(m_tokenizer.encode("").empty());
    // Special tokens in the text are plain characters, never their own id.
    const std::vector<int> special = m_tokenizer.encode("<|im_start|>");
    EXPECT_EQ(std::count(special.begin(), special.end(), 7), 0);
    EXPECT_EQ(special, (std::vector<int>{8, 9, 4, 9}));  // "<", "|", the "a" of "start", "|"
}

TEST_F(Qwen3TokenizerTest, DecodesDroppingSpecialTokensAndTrimmingBlanks)
{
    EXPECT_EQ(m_tokenizer.decode(std::vector<int>{}), "");
    EXPECT_EQ(m_tokenizer.decode(std::vector<int>{7, 0, 16, 999}), "Hello world");
    EXPECT_EQ(m_tokenizer.decode(std::vector<int>{10, 6, 0}), "<asr_text> Hello");
    // Blanks and tabs go at both ends, line feeds stay.
    EXPECT_EQ(m_tokenizer.decode(std::vector<int>{12, 6, 0, 11}), "Hello\n");
    // "é" split over two tokens comes out as their byte-level characters.
    EXPECT_EQ(m_tokenizer.decode(std::vector<int>{15}), "\xC3\xA9");
    EXPECT_EQ(m_tokenizer.decode(std::vector<int>{13, 14}), "\xC3\x83\xC2\xA9");
}

TEST(Qwen3TokenizerLoadTest, AddedTokensOverrideAndSummaryLinesComeInOrder)
{
    TokenizerFiles files;
    files.write("vocab.json", R"({"a": 1, "b": 2, "c": 3})");
    files.write("tokenizer_config.json", R"({"added_tokens_decoder": {
        "2": {"content": "<|endoftext|>"}, "+10": {"content": "<|im_start|>"}, "x1": {"content": "bad"},
        "11": {"content": 5}, "-4": {"content": "<neg>"}}})");
    Qwen3Tokenizer tokenizer;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(tokenizer.load(files.vocab()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Loaded 3 added tokens from tokenizer_config.json\nLoaded tokenizer with 5 tokens, 0 merges\n");
    EXPECT_EQ(tokenizer.token(2), "<|endoftext|>");
    EXPECT_EQ(tokenizer.tokenId("<|im_start|>"), 10);
    EXPECT_EQ(tokenizer.tokenId("<neg>"), -4);
    EXPECT_EQ(tokenizer.tokenId("bad"), std::nullopt);
    EXPECT_EQ(tokenizer.token(11), std::nullopt);
    // Without merges, encoding looks characters up one by one and drops the rest.
    EXPECT_EQ(tokenizer.encode("a c\xC3\xA9" "a"), (std::vector<int>{1, 3, 1}));
}

TEST(Qwen3TokenizerLoadTest, ALaterDuplicateMergeTakesTheLaterRank)
{
    TokenizerFiles files;
    files.write("vocab.json", R"({"ab": 1, "bc": 2, "a": 3, "b": 4, "c": 5})");
    // "b c" is listed first and again last, so it ranks after "a b"; CR LF ends a line too.
    files.write("merges.txt", "b c\r\na b\nb c\n");
    Qwen3Tokenizer tokenizer;
    ASSERT_TRUE(tokenizer.load(files.vocab()));
    EXPECT_EQ(tokenizer.mergeCount(), 3u);
    EXPECT_EQ(tokenizer.bpe("abc"), (std::vector<std::string>{"ab", "c"}));
}

struct LoadFailureCase {
    const char* name;
    const char* vocab;     // nullptr: no vocab.json
    const char* config;    // nullptr: no tokenizer_config.json
    const char* merges;    // nullptr: no merges.txt
    const char* description;
};

class TokenizerLoadFailureTest : public testing::TestWithParam<LoadFailureCase> {};

TEST_P(TokenizerLoadFailureTest, ReportsWhatIsWrong)
{
    const LoadFailureCase& c = GetParam();
    TokenizerFiles files;
    if (c.vocab) files.write("vocab.json", c.vocab);
    if (c.config) files.write("tokenizer_config.json", c.config);
    if (c.merges) files.write("merges.txt", c.merges);
    Qwen3Tokenizer tokenizer;
    auto loaded = tokenizer.load(files.vocab());
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().errorDescription().substr(0, std::string(c.description).size()), c.description);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TokenizerLoadFailureTest,
    testing::Values(
        LoadFailureCase{"missingVocab", nullptr, nullptr, nullptr, "Cannot read tokenizer file: vocab.json"},
        LoadFailureCase{"vocabNotJson", "{\"a\": ", nullptr, nullptr, "Malformed JSON in tokenizer file: vocab.json"},
        LoadFailureCase{"vocabNotIntegers", R"({"a": "1"})", nullptr, nullptr, "Invalid tokenizer format: Expected {token: id} dictionary"},
        LoadFailureCase{"vocabArray", "[1, 2]", nullptr, nullptr, "Invalid tokenizer format: Expected {token: id} dictionary"},
        LoadFailureCase{"configNotJson", R"({"a": 1})", "nope", nullptr, "Malformed JSON in tokenizer file: tokenizer_config.json"},
        LoadFailureCase{"mergesNotUtf8", R"({"a": 1})", nullptr, "a \xFF\n", "Cannot read tokenizer file: merges.txt: not valid UTF-8"}),
    [](const testing::TestParamInfo<LoadFailureCase>& info) { return std::string(info.param.name); });

}  // namespace
