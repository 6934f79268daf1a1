// The pure parts of the summarisation client: line splitting, chunk decoding, prompts, the request
// body and the removal of reasoning blocks.
#include "summarization/ChatStreamReader.h"
#include "summarization/LlamaServerClient.h"
#include "summarization/SseLineSplitter.h"
#include "summarization/SummarizationService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Qt Test runs the private slots as tests and pairs a slot with the one named like it plus
// "_data": the data slot fills a table, then the test slot runs once per row and reads that row
// with QFETCH. A slot without such a partner runs once. Splitters and readers are local to a run,
// so no state passes from row to row.
class SummarizationTextTest : public QObject {
    Q_OBJECT
private slots:
    void splitsLines_data();
    void splitsLines();
    void readsChunks_data();
    void readsChunks();
    void keepsTimingsOfTheLastChunk();
    void stopsReadingAtDone();
    void choosesPromptByLanguage_data();
    void choosesPromptByLanguage();
    void requestBodyHasExactlyFourMembers();
    void stripsReasoning_data();
    void stripsReasoning();
};

// A row holds the pieces in the order they arrive, the lines expected from all of them together,
// and the bytes left over because no line end followed them.
void SummarizationTextTest::splitsLines_data()
{
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QByteArray>("rest");
    // Cells must have exactly the column's type, hence QByteArray() here; a bare literal would be
    // stored as a QString.
    QTest::newRow("LF") << QByteArrayList{"a\nb\n"} << QByteArrayList{"a", "b"} << QByteArray();
    QTest::newRow("CR") << QByteArrayList{"a\rb\r"} << QByteArrayList{"a", "b"} << QByteArray();
    QTest::newRow("CRLF") << QByteArrayList{"a\r\nb\r\n"} << QByteArrayList{"a", "b"} << QByteArray();
    QTest::newRow("blank lines kept") << QByteArrayList{"a\n\nb\r\n\r\n"} << QByteArrayList{"a", "", "b", ""} << QByteArray();
    // The CR at the end of a piece already ends the line, so the LF that opens the next piece must
    // not add an empty one: these three pieces give two lines, not four.
    QTest::newRow("CRLF across pieces") << QByteArrayList{"a\r", "\nb\r", "\n"} << QByteArrayList{"a", "b"} << QByteArray();
    // After a CR at a cut only an LF belongs to the same line end; a second CR ends a blank line
    // of its own.
    QTest::newRow("CR then CR across pieces") << QByteArrayList{"a\r", "\rb\n"} << QByteArrayList{"a", "", "b"} << QByteArray();
    QTest::newRow("line across pieces") << QByteArrayList{"da", "ta: x", "\n"} << QByteArrayList{"data: x"} << QByteArray();
    QTest::newRow("unterminated rest") << QByteArrayList{"a\nb"} << QByteArrayList{"a"} << QByteArray("b");
    // The two bytes form one character, so the splitter has to join bytes before anything decodes
    // them.
    QTest::newRow("UTF-8 split across pieces") << QByteArrayList{"\xd0", "\xaf\n"} << QByteArrayList{"\xd0\xaf"} << QByteArray();
}

void SummarizationTextTest::splitsLines()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(QByteArrayList, lines);
    QFETCH(QByteArray, rest);
    SseLineSplitter splitter;
    QByteArrayList got;
    // Lines are summed over the pieces, so a row does not fix which piece has to deliver a line.
    for (const QByteArray& piece : pieces) got += splitter.feed(piece);
    QCOMPARE(got, lines);
    QCOMPARE(splitter.takeRest(), rest);
}

void SummarizationTextTest::readsChunks_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("error");
    // The states are kept as int to match the column; readsChunks() casts the reader's state the
    // same way.
    const int reading = int(ChatStreamReader::State::Reading);
    const int done = int(ChatStreamReader::State::Done);
    const int failed = int(ChatStreamReader::State::Failed);
    // Wraps a choices value in one event; the blank line after it is what ends an event in a
    // server-sent stream.
    auto chunk = [](const char* choices) { return QByteArray("data: {\"choices\":") + choices + "}\n\n"; };

    QTest::newRow("three deltas then done")
        << chunk(R"([{"delta":{"content":"Hel"}}])") + chunk(R"([{"delta":{"content":"lo"}}])")
               + chunk(R"([{"delta":{"content":"!"}}])") + "data: [DONE]\n\n"
        << "Hello!" << done << "";
    QTest::newRow("CRLF lines") << QByteArray("data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\r\n\r\ndata: [DONE]\r\n\r\n")
                                << "a" << done << "";
    // A delta that brings no text is normal in a stream: it adds nothing and must not fail the
    // reader.
    QTest::newRow("delta without content, content null")
        << chunk(R"([{"delta":{}}])") + chunk(R"([{"delta":{"content":null}}])") + chunk(R"([{"delta":{"content":"x"}}])")
               + "data: [DONE]\n"
        << "x" << done << "";
    QTest::newRow("choices empty, null, absent")
        << chunk("[]") + chunk("null") + QByteArray("data: {}\n") + chunk(R"([{"delta":{"content":"y"}}])") + "data: [DONE]\n"
        << "y" << done << "";
    // The chunk is taken whole or not at all: "lost" stands in a well-formed first choice, yet the
    // second choice without a delta drops it. Reading goes on with the next chunk.
    QTest::newRow("a choice without delta spoils the chunk")
        << chunk(R"([{"delta":{"content":"lost"}},{"index":1}])") + chunk(R"([{"delta":{"content":"kept"}}])")
               + "data: [DONE]\n"
        << "kept" << done << "";
    QTest::newRow("only the first choice counts")
        << chunk(R"([{"delta":{"content":"one"}},{"delta":{"content":"two"}}])") + "data: [DONE]\n" << "one" << done << "";
    // "data:" must be followed by a blank to count, so "no" never reaches the text. The comment,
    // the id field and the broken JSON are passed over without an error.
    QTest::newRow("no blank after the colon, comments, other fields, bad JSON")
        << QByteArray("data:{\"choices\":[{\"delta\":{\"content\":\"no\"}}]}\n: ping\nid: 4\ndata: {not json\n")
               + chunk(R"([{"delta":{"content":"z"}}])") + "data: [DONE]\n"
        << "z" << done << "";
    // Without [DONE] the state stays Reading even after finish(), which is how a caller tells a
    // cut answer from a complete one.
    QTest::newRow("ends without done") << chunk(R"([{"delta":{"content":"cut"}}])") << "cut" << reading << "";
    QTest::newRow("empty body") << QByteArray() << "" << reading << "";
    // The text read before the error is kept beside the message, so a failed reader can still hold
    // "a".
    QTest::newRow("error member in a chunk")
        << chunk(R"([{"delta":{"content":"a"}}])") + "data: {\"error\":{\"code\":500,\"message\":\"boom\",\"type\":\"server_error\"}}\n\n"
        << "a" << failed << "boom";
    // The event line changes the meaning of the data line after it: its top-level "message" is the
    // error, with no "error" member around it.
    QTest::newRow("error event") << QByteArray("event: error\ndata: {\"message\":\"bad\"}\n\n") << "" << failed << "bad";
    QTest::newRow("error field") << QByteArray("error: {\"message\":\"worse\"}\n\n") << "" << failed << "worse";
    QTest::newRow("other events are read as usual")
        << QByteArray("event: message\n") + chunk(R"([{"delta":{"content":"m"}}])") + "data: [DONE]\n" << "m" << done << "";
}

void SummarizationTextTest::readsChunks()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QFETCH(int, state);
    QFETCH(QString, error);
    // Byte by byte as well as whole: where the network cuts the body must not matter.
    for (const bool bytewise : {false, true}) {
        ChatStreamReader reader;
        QString added;
        if (bytewise) {
            // This also cuts between CR and LF and inside "data: ", so the reader has to carry
            // partial lines over from one call to the next.
            for (char c : body) added += reader.feed(QByteArray(1, c));
        } else {
            added = reader.feed(body);
        }
        reader.finish();
        QCOMPARE(reader.text(), text);
        // feed() returns just the text its own bytes added; joined together, the returns must
        // equal text(), with nothing repeated or left out.
        QCOMPARE(added, text);
        QCOMPARE(int(reader.state()), state);
        QCOMPARE(reader.errorMessage(), error);
    }
}

void SummarizationTextTest::keepsTimingsOfTheLastChunk()
{
    ChatStreamReader reader;
    // The chunk with the timings has an empty delta, and [DONE] follows it: the timings must be
    // kept without any text and outlast the end of the stream.
    reader.feed("data: {\"choices\":[{\"delta\":{}}],\"timings\":{\"predicted_n\":12,\"predicted_per_token_ms\":1.5}}\n"
                "data: [DONE]\n");
    QCOMPARE(reader.timings().value(QStringLiteral("predicted_n")).toInt(), 12);
}

void SummarizationTextTest::stopsReadingAtDone()
{
    ChatStreamReader reader;
    // Both lines arrive in one call, so the reader has to stop in the middle of its input, not
    // just refuse later calls.
    reader.feed("data: [DONE]\ndata: {\"choices\":[{\"delta\":{\"content\":\"after\"}}]}\n");
    QCOMPARE(reader.state(), ChatStreamReader::State::Done);
    QVERIFY(reader.text().isEmpty());
}

void SummarizationTextTest::choosesPromptByLanguage_data()
{
    QTest::addColumn<std::optional<QString>>("code");
    QTest::addColumn<QString>("userPrefix");
    const QString english = QStringLiteral("Summarize this transcription:");
    QTest::newRow("ru") << std::optional<QString>(QStringLiteral("ru")) << QStringLiteral("Создай краткое резюме этой транскрипции:");
    QTest::newRow("es") << std::optional<QString>(QStringLiteral("es")) << QStringLiteral("Crea un resumen breve de esta transcripción:");
    // Codes are matched exactly, so "RU" falls back to English just as an unsupported "de" or the
    // undecided "auto" does.
    for (const char* code : {"en", "auto", "de", "RU"}) QTest::newRow(code) << std::optional<QString>(QString::fromLatin1(code)) << english;
    QTest::newRow("none") << std::optional<QString>() << english;
}

void SummarizationTextTest::choosesPromptByLanguage()
{
    QFETCH(std::optional<QString>, code);
    QFETCH(QString, userPrefix);
    // The blanks at both ends check that the transcript goes into the message untrimmed.
    const QString text = QStringLiteral("  the transcript ");
    const QList<ChatMessage> messages = SummarizationService::buildMessages(text, code);
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0].role, QStringLiteral("system"));
    QVERIFY(messages[0].content.endsWith(QStringLiteral(" /no_think")));
    QCOMPARE(messages[1].role, QStringLiteral("user"));
    QCOMPARE(messages[1].content, userPrefix + QStringLiteral("\n\n") + text);
}

void SummarizationTextTest::requestBodyHasExactlyFourMembers()
{
    const QByteArray body = LlamaServerClient::chatRequestBody({{QStringLiteral("user"), QStringLiteral("hi")}});
    QVERIFY(!body.contains('\n'));  // compact
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    // keys() comes sorted by name, so the expected list is alphabetical. Comparing the whole list
    // makes an added member fail as well as a missing one.
    QCOMPARE(object.keys(), (QStringList{"max_tokens", "messages", "stream", "temperature"}));
    QCOMPARE(object.value("max_tokens").toInt(), 500);
    QCOMPARE(object.value("stream").toBool(), true);
    QCOMPARE(object.value("temperature").toDouble(), 0.7);
    const QJsonObject message = object.value("messages").toArray().at(0).toObject();
    QCOMPARE(message.keys(), (QStringList{"content", "role"}));
}

// The rows fix two steps: complete blocks are cut out, then the result is trimmed at both ends.
void SummarizationTextTest::stripsReasoning_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("summary");
    QTest::newRow("empty block first") << "<think>\n\n</think>\n\nThe summary.\n" << "The summary.";
    QTest::newRow("two blocks") << "<think>a</think>one <think>b</think>two" << "one two";
    // A block that never closes is not removed, so an answer cut off while reasoning keeps its
    // text and tag.
    QTest::newRow("open without close") << "  <think>still thinking" << "<think>still thinking";
    QTest::newRow("close before open, none after") << " x</think> y <think> z " << "x</think> y <think> z";
    // The closing tag is looked for after the opening one, so the stray first tag stays. Cutting
    // the block leaves the blanks from both sides of it, hence two before "w".
    QTest::newRow("close before open, one after") << "x</think> y <think> z </think> w" << "x</think> y  w";
    QTest::newRow("upper-case tags stay") << "<THINK>a</THINK>b" << "<THINK>a</THINK>b";
    QTest::newRow("only a block") << "<think>all</think>" << "";
}

void SummarizationTextTest::stripsReasoning()
{
    QFETCH(QString, answer);
    QFETCH(QString, summary);
    QCOMPARE(SummarizationService::stripReasoning(answer), summary);
}

// The guiless main creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(SummarizationTextTest)
#include "SummarizationTextTest.moc"
