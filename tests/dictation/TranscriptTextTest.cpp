// The text helpers shared by live and final recognition, and how a chunk's words settle
// against the previous chunk's.
#include "dictation/TranscriptText.h"
#include "dictation/TranscriptionPipeline.h"

#include <QTest>

using namespace TranscriptText;

namespace {

DictionaryEntry entry(const QString& from, const QString& to)
{
    DictionaryEntry e;
    e.from = from;
    e.to = to;
    return e;
}

QStringList words(const char* text)
{
    return splitWords(QString::fromUtf8(text));
}

}  // namespace

class TranscriptTextTest : public QObject {
    Q_OBJECT
private slots:
    void filterHallucinations_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("run of four") << "the the the the end" << "the the end";
        QTest::newRow("run ignoring case") << "Yes yes YES" << "Yes yes";
        QTest::newRow("cyrillic run") << "Привет ПРИВЕТ привет мир" << "Привет ПРИВЕТ мир";
        QTest::newRow("only a phrase") << "Субтитры" << "";
        QTest::newRow("two-word phrase") << "Редактор субтитров" << "";
        QTest::newRow("phrase among words") << "Спасибо. Субтитры сделал" << "Спасибо. сделал";
        QTest::newRow("phrase with points") << "Вот И т.к. дальше" << "Вот дальше";
        QTest::newRow("inside a word stays") << "питка итк ИТКА готова" << "питка ИТКА готова";
        QTest::newRow("blanks") << "  spaced   out  " << "spaced out";
    }
    void filterHallucinations()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TranscriptText::filterHallucinations(text), expected);
    }

    void cleanupTranscript_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("sentences") << " hello.  world!how are you?  fine " << "Hello. World!how are you? Fine";
        QTest::newRow("decimal point") << "it costs 3.5 dollars" << "It costs 3.5 dollars";
        QTest::newRow("domain") << "see example.com now. ok" << "See example.com now. Ok";
        QTest::newRow("mark at the end") << "done." << "Done.";
        QTest::newRow("digit first") << "1. item" << "1. Item";
        QTest::newRow("cyrillic") << "привет. как дела? хорошо" << "Привет. Как дела? Хорошо";
        QTest::newRow("upper case is longer") << "ßtraße. ok" << "SStraße. Ok";
        QTest::newRow("combining accent") << QString::fromUtf8("e\u0301cole. e\u0301te")
                                           << QString::fromUtf8("E\u0301cole. E\u0301te");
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
        QTest::newRow("empty from skipped") << "abc" << QList{entry("", "x")} << "abc";
        QTest::newRow("in order") << "a b" << QList{entry("a", "b"), entry("b", "c")} << "c c";
        QTest::newRow("punctuation edge") << "c++ rocks" << QList{entry("c++", "C++")} << "C++ rocks";
        QTest::newRow("digits bound words") << "v2 v22" << QList{entry("v2", "version 2")} << "version 2 v22";
        QTest::newRow("literal, not a pattern") << "a.c abc" << QList{entry("a.c", "x")} << "x abc";
        QTest::newRow("several words") << "New York new york" << QList{entry("new york", "NYC")} << "NYC NYC";
    }
    void applyReplacements()
    {
        QFETCH(QString, text);
        QFETCH(QList<DictionaryEntry>, replacements);
        QFETCH(QString, expected);
        QCOMPARE(TranscriptText::applyReplacements(text, replacements), expected);
    }

    void replacementsThenCleanupTidyBlanks()
    {
        const QString replaced = TranscriptText::applyReplacements("well um hello", {entry("um", "")});
        QCOMPARE(TranscriptText::cleanupTranscript(replaced), QStringLiteral("Well hello"));
    }

    void buildInitialPrompt_data()
    {
        QTest::addColumn<std::optional<QString>>("language");
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<std::optional<QString>>("expected");
        const QStringList terms = {"alpha", "beta"};
        QTest::newRow("nothing") << std::optional<QString>() << QStringList() << std::optional<QString>();
        QTest::newRow("es terms") << std::optional<QString>("es") << terms << std::optional<QString>("alpha, beta");
        QTest::newRow("en terms") << std::optional<QString>("en") << terms
                                  << std::optional<QString>("Hello, this is English text. alpha, beta");
        QTest::newRow("ru alone") << std::optional<QString>("ru") << QStringList()
                                  << std::optional<QString>("Привет, это русский текст.");
    }
    void buildInitialPrompt()
    {
        QFETCH(std::optional<QString>, language);
        QFETCH(QStringList, terms);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(TranscriptText::buildInitialPrompt(language, terms), expected);
    }

    void joinWindowTexts_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QStringList() << "";
        QTest::newRow("one") << QStringList{"one"} << "one";
        QTest::newRow("overlap two") << QStringList{"one two three four", "three four five"} << "one two three four five";
        QTest::newRow("case-sensitive") << QStringList{"a b", "B c"} << "a b B c";
        QTest::newRow("contained") << QStringList{"x y z", "y z"} << "x y z";
        QTest::newRow("three windows") << QStringList{"a b c", "c d", "d e f"} << "a b c d e f";
        QTest::newRow("compares ten words at most")
            << QStringList{"w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11", "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12"}
            << "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12";
        const QString twelve = QStringLiteral("w ").repeated(12).trimmed();
        QTest::newRow("ten of twelve repeats dropped") << QStringList{twelve, twelve} << twelve + " w w";
        QTest::newRow("one text keeps its blanks") << QStringList{" a b "} << " a b ";
        QTest::newRow("no overlap keeps the next text as it is") << QStringList{"x", "y  z"} << "x y  z";
        QTest::newRow("overlap loses the next text's spacing") << QStringList{"a b", "b  c"} << "a b c";
    }
    void joinWindowTexts()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, expected);
        QCOMPARE(TranscriptText::joinWindowTexts(texts), expected);
    }

    void normalizedWord_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QString>("expected");
        QTest::newRow("punctuation") << "Hello," << "hello";
        QTest::newRow("cyrillic") << "МИР!" << "мир";
        QTest::newRow("number") << "3.5" << "35";
        QTest::newRow("greek final sigma") << "ΟΔΟΣ" << "οδος";
        QTest::newRow("accent kept") << QString::fromUtf8("E\u0301") << QString::fromUtf8("e\u0301");
    }
    void normalizedWord()
    {
        QFETCH(QString, word);
        QFETCH(QString, expected);
        QCOMPARE(TranscriptText::normalizedWord(word), expected);
    }

    // Consecutive chunks share one second of audio: its words must be neither repeated nor lost.
    void chunkAgreement_data()
    {
        QTest::addColumn<QStringList>("previousWords");
        QTest::addColumn<QString>("previousPending");
        QTest::addColumn<QStringList>("newWords");
        QTest::addColumn<QString>("confirmed");
        QTest::addColumn<QString>("pending");
        QTest::newRow("first chunk") << QStringList() << "" << words("hello world") << "" << "hello world";
        QTest::newRow("revised punctuation") << words("hello world") << "hello world" << words("Hello, world how")
                                             << "hello world" << "how";
        QTest::newRow("no shared words") << words("hello world") << "hello world" << words("goodbye now")
                                         << "hello world" << "goodbye now";
        QTest::newRow("shared boundary word") << words("one two three four") << "one two three four"
                                              << words("four five six") << "one two three four" << "five six";
        QTest::newRow("same words again") << words("a b") << "" << words("a b") << "" << "";
        QTest::newRow("shared words already confirmed") << words("a b c") << "c" << words("b c d") << "c" << "d";
        QTest::newRow("cyrillic") << words("Привет, мир") << "Привет, мир" << words("мир! как") << "Привет, мир"
                                  << "как";
        QTest::newRow("nothing heard") << words("a b") << "b" << QStringList() << "b" << "";
    }
    void chunkAgreement()
    {
        QFETCH(QStringList, previousWords);
        QFETCH(QString, previousPending);
        QFETCH(QStringList, newWords);
        QFETCH(QString, confirmed);
        QFETCH(QString, pending);
        const TranscriptionPipeline::Agreement agreement =
            TranscriptionPipeline::agree(previousWords, previousPending, newWords);
        QCOMPARE(agreement.confirmed, confirmed);
        QCOMPARE(agreement.pending, pending);
    }
};

QTEST_GUILESS_MAIN(TranscriptTextTest)
#include "TranscriptTextTest.moc"
