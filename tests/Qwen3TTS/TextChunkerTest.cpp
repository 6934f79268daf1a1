/*
 * Fixes how TextChunker splits long text into pieces of limited word count. A table of cases shows
 * which break point is taken, from sentence ends and commas through conjunctions and prepositions
 * to the bare word limit. The remaining tests check that irregular white space neither loses nor
 * repeats words, that sentence ends are located in characters, and that a piece reports how many
 * source bytes it used.
 */
#include "Qwen3TTS/TextChunker.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Both ends are included: (4, 6) gives "w4 w5 w6", and from > to gives an empty string. The number
// in each word shows at once where a cut fell.
std::string numberedWords(int from, int to, const std::string& stem = "w")
{
    std::string out;
    for (int i = from; i <= to; ++i) out += (i > from ? " " : "") + stem + std::to_string(i);
    return out;
}

// Words as the chunker counts them: separated by blanks only.
std::size_t blankSeparatedWords(const std::string& text)
{
    std::size_t count = 0;
    // Adds one for each non-blank character that starts the text or follows a blank. A tab is no
    // blank here, so "five\tsix" counts as one word.
    for (std::size_t i = 0; i < text.size(); ++i) count += text[i] != ' ' && (i == 0 || text[i - 1] == ' ');
    return count;
}

// Words separated by any white space, to compare texts whatever their blanks.
std::vector<std::string> splitWords(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// `name` becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct ChunkCase {
    const char* name;
    std::string text;
    int maxWords;
    std::vector<std::string> expected;
};

class TextChunkerTest : public testing::TestWithParam<ChunkCase> {};

// Comparing the whole list checks the cuts, the trimming and the number of pieces together.
TEST_P(TextChunkerTest, CutsAtTheBestBreakPoint)
{
    const ChunkCase& c = GetParam();
    EXPECT_EQ(TextChunker::chunk(c.text, c.maxWords), c.expected);
}

// "Sentence one is here and it goes on for a while now." is 52 characters with its point at index 51.
const std::string kSentence = "Sentence one is here and it goes on for a while now.";

// Each text but the short ones exceeds its limit, and the expected pieces follow from counting
// words. In "sentenceEnd" the sentence has 12 words, so the other 15 fit into a second piece of
// 20. In "conjunctionOrderBeatsPosition" both "and" (word 10) and "but" (word 15) lie within the
// first 20 words, and the cut falls before "and" although "but" would give a longer piece.
// "noBreakPoint" falls back to the limit: 25 words become 10, 10 and 5.
INSTANTIATE_TEST_SUITE_P(
    BreakPoints, TextChunkerTest,
    testing::Values(
        ChunkCase{"empty", "", 35, {}},
        ChunkCase{"blank", " \n\t ", 35, {}},
        ChunkCase{"shortTextTrimmed", "  " + numberedWords(1, 35) + "\n", 35, {numberedWords(1, 35)}},
        ChunkCase{"sentenceEnd", kSentence + " " + numberedWords(1, 15), 20, {kSentence, numberedWords(1, 15)}},
        // The point at index 20 is too early to count; the comma after word 9 is taken instead.
        ChunkCase{"earlySentenceEndIgnored", "Short sentence here. " + numberedWords(4, 9) + ", " + numberedWords(10, 25), 20,
                  {"Short sentence here. " + numberedWords(4, 9) + ",", numberedWords(10, 25)}},
        // "3.5" has no white space after its point; "etc." has.
        ChunkCase{"pointInsideNumber", numberedWords(1, 10) + " costs 3.5 " + numberedWords(11, 20), 15,
                  {numberedWords(1, 10) + " costs 3.5 w11 w12 w13", numberedWords(14, 20)}},
        ChunkCase{"abbreviation", numberedWords(1, 10) + " etc. " + numberedWords(11, 20), 15,
                  {numberedWords(1, 10) + " etc.", numberedWords(11, 20)}},
        ChunkCase{"capitalisedConjunction", numberedWords(1, 10) + " And " + numberedWords(12, 30), 20,
                  {numberedWords(1, 10), "And " + numberedWords(12, 30)}},
        // The comma leaves only three words: the conjunction further right wins.
        ChunkCase{"shortCommaPieceSkipped", "w1 w2 w3, " + numberedWords(4, 12) + " but " + numberedWords(14, 30), 20,
                  {"w1 w2 w3, " + numberedWords(4, 12), "but " + numberedWords(14, 30)}},
        ChunkCase{"conjunctionOrderBeatsPosition", numberedWords(1, 9) + " and " + numberedWords(11, 14) + " but " + numberedWords(16, 28), 20,
                  {numberedWords(1, 9), "and " + numberedWords(11, 14) + " but " + numberedWords(16, 28)}},
        ChunkCase{"preposition", numberedWords(1, 10) + " in the " + numberedWords(13, 30), 20,
                  {numberedWords(1, 10), "in the " + numberedWords(13, 30)}},
        ChunkCase{"noBreakPoint", numberedWords(1, 25), 10, {numberedWords(1, 10), numberedWords(11, 20), numberedWords(21, 25)}}),
    [](const testing::TestParamInfo<ChunkCase>& info) { return std::string(info.param.name); });

// Runs of blanks, line breaks and tabs between words must neither repeat nor lose text.
TEST(TextChunkerTest, EveryWordAppearsOnceInOrderWhateverTheBlanks)
{
    const std::vector<std::string> texts{
        "one  two   three    four, five\tsix  seven   eight nine ten  eleven. twelve   thirteen and fourteen    fifteen",
        "Alpha   beta gamma delta epsilon zeta eta theta   iota kappa lambda mu nu xi omicron pi rho sigma tau upsilon phi chi "
        "psi omega,   and    then   the   end   of   the   line\n\nwith more words after the break and still more",
        numberedWords(1, 12) + ".    " + numberedWords(13, 40, "x") + "   ;  " + numberedWords(41, 60, "y"),
    };
    // A limit of 1 forces a cut at every possible place, while larger ones let the various break
    // points come into play.
    for (const std::string& text : texts)
        for (int maxWords : {1, 3, 8, 10, 17, 35}) {
            std::vector<std::string> rejoined;
            for (const std::string& piece : TextChunker::chunk(text, maxWords)) {
                // The limit is checked with the chunker's own way of counting; splitting at any
                // white space would count words joined by a tab twice and report pieces as too
                // long.
                EXPECT_LE(blankSeparatedWords(piece), static_cast<std::size_t>(maxWords)) << piece;
                const auto pieceWords = splitWords(piece);
                rejoined.insert(rejoined.end(), pieceWords.begin(), pieceWords.end());
            }
            EXPECT_EQ(rejoined, splitWords(text)) << "maxWords " << maxWords;
        }
}

TEST(TextChunkerTest, SentenceEndCountsCharactersNotBytes)
{
    // 32 two-byte characters, then a point at character index 32.
    std::string text;
    // Bytes and characters differ by a factor of two here: the end after the point is 33 in
    // characters but would be 65 in bytes.
    for (int i = 0; i < 32; ++i) text += "é";
    EXPECT_EQ(TextChunker::findSentenceEnd(text + ". next"), 33u);
    EXPECT_EQ(TextChunker::findSentenceEnd(text + "!"), 33u);
    // A mark directly followed by a letter ends no sentence, whereas the one at the very end of
    // the text above does.
    EXPECT_EQ(TextChunker::findSentenceEnd(text + "?x"), std::nullopt);
    // The points at indices 9 and 22 both come too early to count.
    EXPECT_EQ(TextChunker::findSentenceEnd("Too early. Still early."), std::nullopt);
    // The last sentence end wins: 52 characters plus the 16 of " More text here." make 68.
    EXPECT_EQ(TextChunker::findSentenceEnd(kSentence + " More text here. End"), 68u);
}

// The piece's text and the source it covers differ in length. Four blanks between w5 and w6 shrink
// to one, so the text has 30 bytes while 33 are consumed, and the rest starts with the blank
// before w11. Advancing by the length of the text instead would repeat the end of the piece.
TEST(TextChunkerTest, NextChunkReportsTheSourceBytesItCovers)
{
    const std::string text = numberedWords(1, 5) + "    " + numberedWords(6, 12);
    const TextChunker::Piece piece = TextChunker::nextChunk(text, 10);
    EXPECT_EQ(piece.text, numberedWords(1, 10));
    EXPECT_EQ(text.substr(piece.consumed, 4), " w11");
}

}  // namespace
