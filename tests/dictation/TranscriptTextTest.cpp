// The text helpers shared by live and final recognition, and how a chunk's words settle
// against the previous chunk's.
#include "dictation/TranscriptText.h"
#include "dictation/TranscriptionPipeline.h"
#include "dictation/WindowedRecognition.h"

#include <QTest>

using namespace TranscriptText;

namespace {

// Fills in just the two fields by name, so any other member of DictionaryEntry keeps its own
// default.
DictionaryEntry entry(const QString& from, const QString& to)
{
    DictionaryEntry e;
    e.from = from;
    e.to = to;
    return e;
}

using Segments = QList<TranscriptionSegment>;

// A segment whose words were heard one after the other, evenly over [start, end].
TranscriptionSegment timed(const QString& text, double start, double end)
{
    // Sets text, start and end by position; the word list starts empty and is filled below. Rows
    // that build a segment directly with braces leave it empty on purpose.
    TranscriptionSegment segment{text, start, end};
    const QStringList words = splitWords(text);
    // The step comes from the word count, so "three four five" over 0.0 to 1.5 gets 0.5 s a word:
    // 0.0–0.5, 0.5–1.0, 1.0–1.5. Changing a row's text therefore moves the times of all its words,
    // and can move one in or out of the overlap under test.
    const double step = (end - start) / double(words.size());
    for (qsizetype i = 0; i < words.size(); ++i)
        segment.words.append({words[i], start + step * double(i), start + step * double(i + 1)});
    return segment;
}

// The words of `text`, heard one after the other over the second from `at`.
QList<TranscriptionWord> heardAt(const char* text, double at)
{
    // Only the words are returned, since agreement between chunks works on words and not on
    // segments. Four words from 3.0 take 0.25 s each, so the last one runs from 3.75 to 4.0.
    return timed(QString::fromUtf8(text), at, at + 1.0).words;
}

}  // namespace

// Lets Qt Test store these types in data columns. The macro specialises a Qt template, so it
// stands outside the anonymous namespace and ahead of the slots that use the types.
Q_DECLARE_METATYPE(Segments)
Q_DECLARE_METATYPE(QList<TranscriptionWord>)

class TranscriptTextTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls the slot ending in _data first, then the slot of the same name without the
    // ending once per row. The column names and types here must match the QFETCH lines there, or
    // the test fails at run time.
    void filterHallucinations_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // A run is cut down to two words, not one, so a word deliberately said twice survives.
        QTest::newRow("run of four") << "the the the the end" << "the the end";
        // Case is ignored when finding the run, but the two words kept are the first two, spelled
        // as they came.
        QTest::newRow("run ignoring case") << "Yes yes YES" << "Yes yes";
        QTest::newRow("cyrillic run") << "Привет ПРИВЕТ привет мир" << "Привет ПРИВЕТ мир";
        QTest::newRow("only a phrase") << "Субтитры" << "";
        QTest::newRow("two-word phrase") << "Редактор субтитров" << "";
        // The word after the removed phrase stays in lower case: raising the first letter of a
        // sentence is left to cleanupTranscript.
        QTest::newRow("phrase among words") << "Спасибо. Субтитры сделал" << "Спасибо. сделал";
        QTest::newRow("phrase with points") << "Вот И т.к. дальше" << "Вот дальше";
        // The middle word is dropped only where it stands alone. The same letters inside the first
        // word and at the start of the third must stay.
        QTest::newRow("inside a word stays") << "питка итк ИТКА готова" << "питка ИТКА готова";
        QTest::newRow("blanks") << "  spaced   out  " << "spaced out";
    }
    void filterHallucinations()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The namespace is spelled out because this slot has the same name: inside the class the
        // bare name would find the slot, which takes no arguments, and not the function under
        // test.
        QCOMPARE(TranscriptText::filterHallucinations(text), expected);
    }

    void cleanupTranscript_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // A mark ends a sentence only when a blank follows, so "how" right after the exclamation
        // mark stays lower case. Runs of blanks shrink to one and the outer ones go.
        QTest::newRow("sentences") << " hello.  world!how are you?  fine " << "Hello. World!how are you? Fine";
        QTest::newRow("decimal point") << "it costs 3.5 dollars" << "It costs 3.5 dollars";
        QTest::newRow("domain") << "see example.com now. ok" << "See example.com now. Ok";
        QTest::newRow("mark at the end") << "done." << "Done.";
        // A digit has no upper case, so the first sentence is left as it is, and the point and
        // blank after it still make "item" start a new one.
        QTest::newRow("digit first") << "1. item" << "1. Item";
        QTest::newRow("cyrillic") << "привет. как дела? хорошо" << "Привет. Как дела? Хорошо";
        // One letter becomes two in upper case, so everything behind it moves by one. The second
        // sentence must still be capitalised at its shifted place.
        QTest::newRow("upper case is longer") << "ßtraße. ok" << "SStraße. Ok";
        // The first letter is a plain e followed by a separate accent character. Only the e
        // changes, and the accent must stay directly behind it.
        QTest::newRow("combining accent") << QString::fromUtf8("e\u0301cole. e\u0301te")
                                           << QString::fromUtf8("E\u0301cole. E\u0301te");
        // The line break counts as the blank after the mark, but is kept and not turned into a
        // space.
        QTest::newRow("newline ends a sentence") << "one.\ntwo" << "One.\nTwo";
        QTest::newRow("empty") << "" << "";
    }
    void cleanupTranscript()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TranscriptText::cleanupTranscript(text), expected);
    }

    void applyReplacements_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<DictionaryEntry>>("replacements");
        QTest::addColumn<QString>("expected");
        const QList<DictionaryEntry> github = {entry("github", "GitHub")};
        QTest::newRow("case-insensitive") << "GITHUB and Github" << github << "GitHub and GitHub";
        QTest::newRow("whole words only") << "githubber github" << github << "githubber GitHub";
        QTest::newRow("cyrillic") << "ПРИВЕТ мир, приветик" << QList{entry("привет", "Здравствуй")}
                                  << "Здравствуй мир, приветик";
        // An empty search text would match at every position, so such an entry must change
        // nothing.
        QTest::newRow("empty from skipped") << "abc" << QList{entry("", "x")} << "abc";
        // Each entry works on what the one before it made: "a b" becomes "b b", then "c c".
        // Applying all entries to the original text would give "b c".
        QTest::newRow("in order") << "a b" << QList{entry("a", "b"), entry("b", "c")} << "c c";
        // The search text ends in punctuation, where a pattern's usual word boundary doesn't exist
        // between "+" and a blank. The whole-word check has to cope with that.
        QTest::newRow("punctuation edge") << "c++ rocks" << QList{entry("c++", "C++")} << "C++ rocks";
        // Digits count as part of a word, so "v2" must not match the start of "v22".
        QTest::newRow("digits bound words") << "v2 v22" << QList{entry("v2", "version 2")} << "version 2 v22";
        QTest::newRow("literal, not a pattern") << "a.c abc" << QList{entry("a.c", "x")} << "x abc";
        QTest::newRow("several words") << "New York new york" << QList{entry("new york", "NYC")} << "NYC NYC";
    }
    void applyReplacements()
    {
        QFETCH(QString, text);
        QFETCH(QList<DictionaryEntry>, replacements);
        QFETCH(QString, expected);
        const Replaced replaced = TranscriptText::applyReplacements(text, replacements);
        QCOMPARE(replaced.text, expected);
        // None of these short texts comes near the bound, so no entry may be reported as cut.
        QVERIFY(!replaced.cutAt);
    }

    // What the replacements make is bounded while it is made: entries that feed each other (each
    // doubling the text) or one huge `to` stop at the entry that would pass the bound, and the
    // text the entries before it made is kept. Text that doesn't grow is never cut.
    void replacementsStopAtTheBound_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<DictionaryEntry>>("replacements");
        // The index of the first entry that was not applied, which is also the number of entries
        // that were.
        QTest::addColumn<int>("cutAt");  // -1: not cut
        QTest::addColumn<QString>("startsWith");

        const QString spoken = QStringLiteral("hello one two three");
        QList<DictionaryEntry> chain{entry("hello", "r0 r0")};
        // Entry i turns each r(i-1) into two ri. After entry 10, 2,048 three-letter words with
        // blanks between take 8,191 characters, and " one two three" adds 14, making 8,205. Entry
        // 11 would make 16,397, so the cut falls at index 11.
        for (int i = 1; i < 22; ++i) chain.append(entry(QStringLiteral("r%1").arg(i - 1), QStringLiteral("r%1 r%1").arg(i)));
        // After entry k the text holds 2^(k+1) words "rk": 2,048 of "r10" fit the bound of a
        // 19-character text (8,496), 4,096 of "r11" do not.
        QTest::newRow("chain of 22 doubling entries") << spoken << chain << 11 << QStringLiteral("r10 r10 r10 ");
        QTest::newRow("one 8 MB word") << spoken << QList{entry("hello", QString(8 << 20, u'x'))} << 0 << spoken;
        // 12 characters repeated 87,382 times make 1,048,584, just over 2^20. One match is enough
        // to pass the bound, so the text comes back unchanged.
        QTest::newRow("1 MB of words") << spoken << QList{entry("hello", QStringLiteral("lorem ipsum ").repeated(87382))} << 0
                                       << spoken;
        // The last entry would shorten the text and fit easily, yet "three" stays: the first entry
        // that doesn't fit ends the work, so the result is a plain prefix of the list applied.
        QTest::newRow("entries after the cut are not applied")
            << spoken << QList{entry("one", "1"), entry("two", QString(1 << 20, u'y')), entry("three", "3")} << 1
            << QStringLiteral("hello 1 two three");
        QTest::newRow("a long expansion within the bound") << QStringLiteral("sig") << QList{entry("sig", QString(8000, u's'))}
                                                           << -1 << QString(8000, u's');
        // 400,000 times three characters is 1,200,000. The two rows using it differ only in
        // whether the replacement is longer than the word it replaces.
        const QString spokenLong = QStringLiteral("um ").repeated(400000);  // past the absolute cap
        QTest::newRow("a text past the cap that doesn't grow") << spokenLong << QList{entry("um", "uh")} << -1
                                                               << QStringLiteral("uh uh ");
        // One more letter per word would take the text from 1,200,000 to 1,600,000 characters, so
        // the entry is refused as a whole and not applied to part of the text.
        QTest::newRow("a text past the cap may not grow") << spokenLong << QList{entry("um", "umm")} << 0
                                                          << QStringLiteral("um um ");
    }
    void replacementsStopAtTheBound()
    {
        QFETCH(QString, text);
        QFETCH(QList<DictionaryEntry>, replacements);
        QFETCH(int, cutAt);
        QFETCH(QString, startsWith);
        const Replaced replaced = TranscriptText::applyReplacements(text, replacements);
        // An unset cutAt is mapped to -1 to match the column. QCOMPARE wants the same type on both
        // sides, hence the cast.
        QCOMPARE(replaced.cutAt.value_or(-1), qsizetype(cutAt));
        QVERIFY(replaced.text.size() <= replacementBound(text.size()));
        // The message shows 80 characters at most, as some of these texts run to over a million.
        QVERIFY2(replaced.text.startsWith(startsWith), qPrintable(replaced.text.left(80)));
        // Applying just the entries before the cut must give the same text, which rules out a
        // half-applied entry. With a cut at 0 the list is empty and the input itself is expected.
        if (cutAt >= 0) QCOMPARE(replaced.text, TranscriptText::applyReplacements(text, replacements.mid(0, cutAt)).text);
    }

    void replacementsThenCleanupTidyBlanks()
    {
        // Taking out a word can leave the blanks from both its sides, which is why the clean-up
        // runs after the replacements and not before.
        const QString replaced = TranscriptText::applyReplacements("well um hello", {entry("um", "")}).text;
        QCOMPARE(TranscriptText::cleanupTranscript(replaced), QStringLiteral("Well hello"));
    }

    // Terms are taken in order while the prompt fits (here a token per UTF-8 byte): the first
    // that doesn't fit ends the list, even when a later one would.
    void buildInitialPrompt_data()
    {
        // The language and the result are optional, so "no prompt at all" stays distinct from an
        // empty string.
        QTest::addColumn<std::optional<QString>>("language");
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<int>("tokens");
        QTest::addColumn<std::optional<QString>>("expected");
        const QStringList terms = {"alpha", "beta"};
        QTest::newRow("nothing") << std::optional<QString>() << QStringList() << 1000 << std::optional<QString>();
        // No opening sentence is expected for this language, so the prompt is the terms alone,
        // unlike the "en" and "ru" rows.
        QTest::newRow("es terms") << std::optional<QString>("es") << terms << 1000 << std::optional<QString>("alpha, beta");
        QTest::newRow("en terms") << std::optional<QString>("en") << terms << 1000
                                  << std::optional<QString>("Hello, this is English text. alpha, beta");
        QTest::newRow("ru alone") << std::optional<QString>("ru") << QStringList() << 1000
                                  << std::optional<QString>("Привет, это русский текст.");
        const QStringList three = {"alpha", "beta", "gamma"};
        // "alpha, beta" is 5 + 2 + 4 = 11 bytes, so the separator counts too and a prompt exactly
        // as long as the budget still fits. One token less, in the next row, loses "beta".
        QTest::newRow("exactly full") << std::optional<QString>() << three << 11 << std::optional<QString>("alpha, beta");
        QTest::newRow("one short") << std::optional<QString>() << three << 10 << std::optional<QString>("alpha");
        // The sentence takes 28 of the 30 bytes, and adding " alpha" would make 34. The sentence
        // is kept even though no term can follow it.
        QTest::newRow("sentence, no term fits") << std::optional<QString>("en") << three << 30
                                                << std::optional<QString>("Hello, this is English text.");
        // The two Cyrillic letters take two bytes each, so "ёж, ab" is 8 bytes and adding ", c"
        // makes 11. Counted in characters the whole list would be 9 and would wrongly fit.
        QTest::newRow("counted in bytes") << std::optional<QString>() << QStringList{"ёж", "ab", "c"} << 9
                                          << std::optional<QString>("ёж, ab");
        // The second term would bring the prompt to 13 bytes. "a, b" would be only 4, but terms
        // after the first misfit are not tried.
        QTest::newRow("a long term ends the list") << std::optional<QString>() << QStringList{"a", "abcdefghij", "b"} << 8
                                                   << std::optional<QString>("a");
        QTest::newRow("first term too long") << std::optional<QString>("es") << QStringList{"abcdefghij", "b"} << 8
                                             << std::optional<QString>();
        QStringList many;
        for (int i = 0; i < 200000; ++i) many << QStringLiteral("t%1").arg(i % 10);
        // Six two-letter terms and five separators make 22 bytes, and a seventh term would make
        // 26. The other terms, nearly 200,000, are there for the check on how much gets tokenised.
        QTest::newRow("a large dictionary") << std::optional<QString>() << many << 22
                                            << std::optional<QString>("t0, t1, t2, t3, t4, t5");
    }
    void buildInitialPrompt()
    {
        QFETCH(std::optional<QString>, language);
        QFETCH(QStringList, terms);
        QFETCH(int, tokens);
        QFETCH(std::optional<QString>, expected);
        qsizetype counted = 0;
        const PromptBudget bytes{tokens, 1, [&counted](const QByteArray& utf8) {
                                     counted += utf8.size();
                                     return int(utf8.size());
                                 }};
        QCOMPARE(TranscriptText::buildInitialPrompt(language, terms, bytes), expected);
        // What is tokenised follows what fits, not the dictionary's size.
        QVERIFY2(counted <= 16 * (tokens + 2), qPrintable(QString::number(counted)));
    }

    // Where a window meets the one before (here at 29 s, sharing 29 to 30 s), its first words
    // are dropped only when they repeat the last words kept and both were heard in that second.
    void windowSeam_data()
    {
        // Times in kept are those of the recording, while times in next count from the window's
        // start and get 29 s added.
        QTest::addColumn<Segments>("kept");
        QTest::addColumn<Segments>("next");  // times from the window's start
        QTest::addColumn<QStringList>("texts");
        // "three" and "four" lie at 29.0–29.5 and 29.5–30.0 in both windows, so they are dropped
        // from the second, and "five" from 30.0 is kept.
        QTest::newRow("overlap two") << Segments{timed("one two three four", 28.0, 30.0)}
                                     << Segments{timed("three four five", 0.0, 1.5)}
                                     << QStringList{"one two three four", "five"};
        QTest::newRow("identical texts apart from the overlap")
            << Segments{timed("hello world", 0.0, 1.0)} << Segments{timed("hello world", 0.0, 1.0)}
            << QStringList{"hello world", "hello world"};
        // The second window's four words take 0.5 s each from 29.0. The first pair repeats what
        // was kept; the second pair starts at 30.0, past the shared second, so it was really said
        // again.
        QTest::newRow("said again after the overlap") << Segments{timed("see you", 29.0, 30.0)}
                                                      << Segments{timed("see you see you", 0.0, 2.0)}
                                                      << QStringList{"see you", "see you"};
        QTest::newRow("the next window's later words") << Segments{timed("a b", 28.0, 30.0)}
                                                       << Segments{timed("a b", 2.0, 3.0)}
                                                       << QStringList{"a b", "a b"};
        // At a window seam the words must match exactly. Between chunks, as chunkAgreement shows,
        // case and punctuation are ignored.
        QTest::newRow("case-sensitive") << Segments{timed("a b", 29.0, 30.0)} << Segments{timed("B c", 0.0, 2.0)}
                                        << QStringList{"a b", "B c"};
        const QString twelve = QStringLiteral("w ").repeated(12).trimmed();
        // At 0.1 s a word, ten of the twelve lie between 29.0 and 30.0 and the last two after it.
        // Matching by text alone would drop all twelve.
        QTest::newRow("ten of twelve repeats dropped") << Segments{timed(twelve, 29.0, 30.0)}
                                                       << Segments{timed(twelve, 0.0, 1.2)}
                                                       << QStringList{twelve, "w w"};
        // "y" runs from 29.5 to 30.2, so it ends past the shared second and still counts as a
        // repeat. Its segment has no words left and is removed, not kept as an empty one.
        QTest::newRow("a segment wholly repeated goes") << Segments{timed("x y", 29.0, 30.0)}
                                                        << Segments{timed("y", 0.5, 1.2), timed("z", 1.2, 2.0)}
                                                        << QStringList{"x y", "z"};
        // These segments carry no words of their own, so the repeat has to be found from the text
        // and the segment's times.
        QTest::newRow("segment times without word times")
            << Segments{{"a b", 29.2, 29.9}} << Segments{{"a b c", 0.0, 2.0}} << QStringList{"a b", "c"};
        // Shifted, "q" ends at 29.9, before the kept segment's 30.0. It is dropped although it
        // repeats no word.
        QTest::newRow("segment ending no later than the kept one goes")
            << Segments{timed("x y z", 28.5, 30.0)} << Segments{timed("q", 0.0, 0.9)} << QStringList{"x y z"};
    }
    void windowSeam()
    {
        QFETCH(Segments, kept);
        QFETCH(Segments, next);
        QFETCH(QStringList, texts);
        // The first list is changed in place, so it holds the joined result afterwards.
        WindowedRecognition::appendShifted(kept, next, 29.0);
        QStringList keptTexts;
        for (const TranscriptionSegment& segment : kept) keptTexts.append(segment.text);
        QCOMPARE(keptTexts, texts);
    }

    // Replacements and the clean-up over timed segments: the sentence goes on across segments,
    // and the texts joined are what the clean-up makes of the whole.
    void polishSegments_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("polished");
        // The first segment ends without a mark, so "market" goes on with the sentence and stays
        // lower case.
        QTest::newRow("sentence across segments") << QStringList{"we went to the", "market. then home"}
                                                  << QStringList{"We went to the", "market. Then home"};
        QTest::newRow("ends a sentence") << QStringList{"hello world.", "how are you?", "fine"}
                                         << QStringList{"Hello world.", "How are you?", "Fine"};
        // The second segment is only a filler word. Nothing is left of it, so it must vanish from
        // the list and not stay as an empty text.
        QTest::newRow("replacement and blanks") << QStringList{"um  claw  code", "um"}
                                                << QStringList{"Claude code"};
    }
    void polishSegments()
    {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, polished);
        const QList<DictionaryEntry> replacements{entry("claw", "Claude"), entry("um", "")};
        QList<TranscriptionSegment> segments;
        // All segments get the same times because only their texts are compared here.
        for (const QString& text : texts) segments.append(timed(text, 0.0, 1.0));
        QStringList result;
        for (const TranscriptionSegment& segment : TranscriptText::polishSegments(segments, replacements))
            result.append(segment.text);
        QCOMPARE(result, polished);
        const QString whole = TranscriptText::applyReplacements(texts.join(QLatin1Char(' ')), replacements).text;
        // Joining the polished segments must equal polishing the joined text. An emptied segment
        // left in the list would show up here as an extra blank.
        QCOMPARE(result.join(QLatin1Char(' ')), TranscriptText::cleanupTranscript(whole));
    }

    void normalizedWord_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("expected");
        QTest::newRow("punctuation") << "Hello," << "hello";
        QTest::newRow("cyrillic") << "МИР!" << "мир";
        // Punctuation goes from inside a word too, not only from its ends.
        QTest::newRow("number") << "3.5" << "35";
        // A capital sigma at the end of a word must become the final form, not the one used inside
        // words.
        QTest::newRow("greek final sigma") << "ΟΔΟΣ" << "οδος";
        // The combining accent is neither a letter nor a digit, so a filter keeping just those two
        // would lose it.
        QTest::newRow("accent kept") << QString::fromUtf8("E\u0301") << QString::fromUtf8("e\u0301");
    }
    void normalizedWord()
    {
        QFETCH(QString, word);
        QFETCH(QString, expected);
        QCOMPARE(TranscriptText::normalizedWord(word), expected);
    }

    // Consecutive chunks share one second of audio (here 3 to 4 s of the recording): words both
    // heard there must be neither repeated nor lost; words said again elsewhere are new.
    void chunkAgreement_data()
    {
        // previousWords is all the previous chunk heard, while previousPending is the part of it
        // not yet confirmed. In each row the pending text is confirmed as it stands, and the new
        // chunk's words, less the repeats, become the next pending text.
        QTest::addColumn<QList<TranscriptionWord>>("previousWords");
        QTest::addColumn<QString>("previousPending");
        QTest::addColumn<QList<TranscriptionWord>>("newWords");
        QTest::addColumn<QString>("confirmed");
        QTest::addColumn<QString>("pending");
        QTest::newRow("first chunk") << QList<TranscriptionWord>() << "" << heardAt("hello world", 3.0) << "" << "hello world";
        // The words match despite the capital and the comma, and the earlier spelling is the one
        // confirmed.
        QTest::newRow("revised punctuation") << heardAt("hello world", 3.0) << "hello world"
                                             << heardAt("Hello, world how", 3.0) << "hello world" << "how";
        QTest::newRow("no shared words") << heardAt("hello world", 3.0) << "hello world"
                                         << heardAt("goodbye now", 3.0) << "hello world" << "goodbye now";
        // "four" is at 3.75–4.0 in the old chunk and at 3.0–3.33 in the new one. Both lie in the
        // shared second, which is enough; the times needn't be equal.
        QTest::newRow("shared boundary word") << heardAt("one two three four", 3.0) << "one two three four"
                                              << heardAt("four five six", 3.0) << "one two three four" << "five six";
        QTest::newRow("same words again") << heardAt("a b", 3.0) << "" << heardAt("a b", 3.0) << "" << "";
        // Repeats are looked for among all the previous words. Compared with the pending "c"
        // alone, the "b" confirmed earlier would come out a second time.
        QTest::newRow("shared words already confirmed") << heardAt("a b c", 3.0) << "c" << heardAt("b c d", 3.0)
                                                        << "c" << "d";
        QTest::newRow("cyrillic") << heardAt("Привет, мир", 3.0) << "Привет, мир" << heardAt("мир! как", 3.0)
                                  << "Привет, мир" << "как";
        // A silent chunk still confirms what was waiting, so the last words are not lost.
        QTest::newRow("nothing heard") << heardAt("a b", 3.0) << "b" << QList<TranscriptionWord>() << "b" << "";
        QTest::newRow("said again before the overlap") << heardAt("go on", 0.5) << "go on" << heardAt("go on", 3.0)
                                                       << "go on" << "go on";
        // The new words start exactly at 4.0, where the shared second ends, and so count as said
        // again.
        QTest::newRow("said again after the overlap") << heardAt("go on", 3.0) << "go on" << heardAt("go on", 4.0)
                                                      << "go on" << "go on";
    }
    void chunkAgreement()
    {
        QFETCH(QList<TranscriptionWord>, previousWords);
        QFETCH(QString, previousPending);
        QFETCH(QList<TranscriptionWord>, newWords);
        QFETCH(QString, confirmed);
        QFETCH(QString, pending);
        // The last two arguments are the start and end of the shared second, in the recording's
        // time like the words' own times.
        const TranscriptionPipeline::Agreement agreement =
            TranscriptionPipeline::agree(previousWords, previousPending, newWords, 3.0, 4.0);
        QCOMPARE(agreement.confirmed, confirmed);
        QCOMPARE(agreement.pending, pending);
    }
};

// Runs the slots with a core application only, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TranscriptTextTest)
#include "TranscriptTextTest.moc"
