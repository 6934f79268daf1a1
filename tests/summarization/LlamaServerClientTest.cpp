// The chat exchange and the health probe against a scripted server: warm-up retries, status
// errors, streams that end early or carry errors, CR LF lines, cancellation.
#include "ScriptedLlamaServer.h"
#include "base/Log.h"
#include "summarization/LlamaServerClient.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// Runs the llama-server client against local sockets and checks what a caller gets back: the
// answer text, a failure of a given kind, a health probe or a list of model names. Most tests
// queue an answer on a scripted server, make one call through a client that logs to the category
// below, then compare the result with the requests the server counted. The answer must be queued
// before the call, because the call blocks in a nested event loop until the exchange ends. Cancel
// timers fire inside that same loop. One test uses a separate server process instead, to flood the
// client faster than a script would.
Q_LOGGING_CATEGORY(lcClientTest, "com.parlanscribe.SummarizationService")

using namespace std::chrono_literals;
using Answer = ScriptedLlamaServer::ChatAnswer;
// Lets a whole scripted answer be a column of a QTest data table, as the table of hostile answers
// needs.
Q_DECLARE_METATYPE(Answer)

namespace {

QString socketOf(const ScriptedLlamaServer& server) { return QString::fromStdString(server.socketPath()); }

}  // namespace

// QTest runs the private slots as tests and calls a slot once for each row of the _data slot with
// the same name. Helpers therefore belong under plain private, or they would be run as tests too.
class LlamaServerClientTest : public QObject {
    Q_OBJECT
private slots:
    void streamsTheAnswer_data();
    void streamsTheAnswer();
    void retriesWarmUpTwice();
    void failsOnStatus_data();
    void failsOnStatus();
    void refusedConnectionIsANetworkError();
    void cancelStopsTheStream();
    void hostileAnswersEndInAFailure_data();
    void hostileAnswersEndInAFailure();
    void cancelEndsAnEndlessRunOfBlankLines();
    void probesHealth();
    void readsTheModelNames_data();
    void readsTheModelNames();

private:
    // waitFor turns the event loop until the coroutine is done, so timers started before this call
    // still fire during it. It passes no text callback; a test that watches partial text calls the
    // client itself.
    Result<ChatCompletion, ChatFailure> chat(LlamaServerClient& client, const QString& socket, CancellationToken cancel = {})
    {
        return QCoro::waitFor(client.streamChatCompletion(socket, {{QStringLiteral("user"), QStringLiteral("hi")}}, cancel));
    }
    // The short retry delay of 200 ms keeps the warm-up tests quick, and they measure against it.
    LlamaServerClient::Timing fast{std::chrono::milliseconds(10'000), std::chrono::milliseconds(200)};
    // A deadline and limits a test reaches in seconds, and no inactivity time-out within reach.
    // The floods end at a limit of bytes long before the deadline, even under the sanitizers on a
    // busy machine: only the trickling server meets the deadline.
    LlamaServerClient::Timing hostileTiming{120'000ms, 200ms, 10'000ms};
    // These numbers reappear in the expected messages: 64 * 1024 is 65536 and 1024 * 1024 is
    // 1048576. Change them together.
    ChatLimits hostileLimits{64 * 1024, 64 * 1024, 1024 * 1024};
};

void LlamaServerClientTest::streamsTheAnswer_data()
{
    QTest::addColumn<std::vector<std::string>>("pieces");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("textOrError");
    const std::string hello = ScriptedLlamaServer::streamOf({"Hel", "lo", "!"});
    QTest::newRow("whole") << std::vector<std::string>{hello} << true << "Hello!";
    // One piece per byte puts a break at every possible place, also inside a JSON string or
    // between the two line feeds, so the client must keep unfinished lines between reads.
    std::vector<std::string> bytes;
    for (char c : hello) bytes.emplace_back(1, c);
    QTest::newRow("byte by byte") << bytes << true << "Hello!";
    QTest::newRow("CRLF") << std::vector<std::string>{ScriptedLlamaServer::streamOf({"a", "b"}, "\r\n")} << true << "ab";
    // A lone CR is also a line end in the event stream format, so it must work without an LF after
    // it.
    QTest::newRow("CR") << std::vector<std::string>{ScriptedLlamaServer::streamOf({"a", "b"}, "\r")} << true << "ab";
    QTest::newRow("ends without DONE")
        << std::vector<std::string>{ScriptedLlamaServer::streamOf({"trunc"}, "\n", false)} << false
        << "The answer from llama-server ended before it was complete";
    QTest::newRow("connection cut") << std::vector<std::string>{ScriptedLlamaServer::streamOf({"cut"}, "\n", false), ""} << false
                                    << "The answer from llama-server ended before it was complete";
    // Status 200 alone is no success: without the end marker even an answer of no bytes is a
    // failure.
    QTest::newRow("empty body") << std::vector<std::string>{} << false << "The answer from llama-server ended before it was complete";
    // Readable text comes before the error, and still the result is the error, not the partial
    // text.
    QTest::newRow("error chunk")
        << std::vector<std::string>{ScriptedLlamaServer::streamOf({"x"}, "\n", false)
                                    + "data: {\"error\":{\"code\":500,\"message\":\"Failed to parse output\"}}\n\n"}
        << false << "llama-server error: Failed to parse output";
    // Here the message stands at the top level and the event name marks the error, unlike the
    // nested object in the row above. Both shapes must lead to the same wording.
    QTest::newRow("error event") << std::vector<std::string>{"event: error\ndata: {\"message\":\"overloaded\"}\n\n"} << false
                                 << "llama-server error: overloaded";
}

void LlamaServerClientTest::streamsTheAnswer()
{
    QFETCH(std::vector<std::string>, pieces);
    QFETCH(bool, ok);
    QFETCH(QString, textOrError);
    ScriptedLlamaServer server;
    server.queueChatAnswer(Answer{200, pieces, 0ms});
    LlamaServerClient client(lcClientTest(), fast);
    const auto result = chat(client, socketOf(server));
    QCOMPARE(result.has_value(), ok);
    if (ok) {
        QCOMPARE(result->text, textOrError);
    } else {
        QCOMPARE(result.error().kind, ChatFailure::Kind::GenerationFailed);
        // Only the start is compared, so the client may add details after it.
        QVERIFY2(result.error().message.startsWith(textOrError), qPrintable(result.error().message));
    }
    // Holds for the failing rows too: once a stream has begun with 200, its failure does not send
    // the request again.
    QCOMPARE(server.chatRequestCount(), 1);
}

void LlamaServerClientTest::retriesWarmUpTwice()
{
    Log::Capture log;
    ScriptedLlamaServer server;
    server.queueChatAnswer(Answer{503, {}, 0ms});
    server.queueChatAnswer(Answer{503, {}, 0ms});
    server.queueChatAnswer(Answer{200, {ScriptedLlamaServer::streamOf({"third"})}, 0ms});
    LlamaServerClient client(lcClientTest(), fast);
    QElapsedTimer clock;
    clock.start();
    const auto result = chat(client, socketOf(server));
    QVERIFY(result);
    QCOMPARE(result->text, QStringLiteral("third"));
    // QCOMPARE leaves the test on a mismatch, so the third body below is read only after three
    // requests were counted.
    QCOMPARE(server.chatRequestCount(), 3);
    // Two retries mean two waits, at least 2 * 200 = 400 ms. There is no upper bound, which a busy
    // machine could miss.
    QVERIFY(clock.elapsed() >= 2 * fast.warmUpRetryDelay.count());
    QVERIFY(log.contains(QStringLiteral("llama-server returned 503 (warming up), retry 1/3...")));
    QVERIFY(log.contains(QStringLiteral("llama-server returned 503 (warming up), retry 2/3...")));
    // Every attempt carries the same body.
    const auto bodies = server.chatRequestBodies();
    QCOMPARE(bodies[0], bodies[2]);
}

void LlamaServerClientTest::failsOnStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("requests");
    // Three requests are the first attempt and two retries; other statuses are final at once.
    QTest::newRow("503 three times") << 503 << 3;
    QTest::newRow("500 at once") << 500 << 1;
    QTest::newRow("404 at once") << 404 << 1;
}

void LlamaServerClientTest::failsOnStatus()
{
    QFETCH(int, status);
    QFETCH(int, requests);
    ScriptedLlamaServer server;
    // One answer is queued for every row, so the 503 row relies on the server giving that status
    // to the second and third request as well.
    server.queueChatAnswer(Answer{status, {}, 0ms});
    LlamaServerClient client(lcClientTest(), fast);
    const auto result = chat(client, socketOf(server));
    QVERIFY(!result);
    QCOMPARE(result.error().kind, ChatFailure::Kind::GenerationFailed);
    QCOMPARE(result.error().message, QStringLiteral("llama-server returned status %1").arg(status));
    QCOMPARE(server.chatRequestCount(), requests);
}

void LlamaServerClientTest::refusedConnectionIsANetworkError()
{
    QString gonePath;
    {
        // The inner scope ends the server before the call, which leaves the path of a socket where
        // nobody listens any more.
        ScriptedLlamaServer gone;
        gonePath = socketOf(gone);
    }
    LlamaServerClient client(lcClientTest(), fast);
    const auto result = chat(client, gonePath);
    QVERIFY(!result);
    QCOMPARE(result.error().kind, ChatFailure::Kind::Network);
    QVERIFY(!result.error().message.isEmpty());
}

void LlamaServerClientTest::cancelStopsTheStream()
{
    ScriptedLlamaServer server;
    // 50 pieces at 100 ms would take about 5 s. The cancel comes at 400 ms, after the first
    // pieces, and the 3 s bound below lies between the two, so a client that reads on to the end
    // fails.
    std::vector<std::string> slow(50, "data: {\"choices\":[{\"delta\":{\"content\":\"w\"}}]}\n\n");
    server.queueChatAnswer(Answer{200, slow, 100ms});
    LlamaServerClient client(lcClientTest(), fast);
    CancellationSource cancel;
    QString seen;
    QTimer::singleShot(400, [&] { cancel.cancel(); });
    QElapsedTimer clock;
    clock.start();
    const auto result = QCoro::waitFor(client.streamChatCompletion(
        socketOf(server), {{QStringLiteral("user"), QStringLiteral("hi")}}, cancel.token(), [&](const QString& text) { seen += text; }));
    QVERIFY(!result);
    // The stream has no end marker, so running out would also be a failure; the kind is what shows
    // that the cancel ended it.
    QCOMPARE(result.error().kind, ChatFailure::Kind::Cancelled);
    QVERIFY(!seen.isEmpty());
    QVERIFY(clock.elapsed() < 3'000);
}

void LlamaServerClientTest::hostileAnswersEndInAFailure_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("failure");
    const QString tooLarge = QStringLiteral("The answer from llama-server is larger than 1048576 bytes");
    const std::string chunk = "data: {\"choices\":[{\"delta\":{\"content\":\"more \"}}]}\n\n";
    // Each chunk adds 5 characters in 51 bytes. Chunk 13108 brings the text to 65540 characters,
    // past 65536, at about 670 KB, so this limit is met before the one on total bytes.
    QTest::newRow("endless answer") << Answer{200, {}, 0ms, chunk}
                                     << QStringLiteral("The answer from llama-server is longer than 65536 characters");
    // The line never ends, so the limit must apply to an unfinished line: 39 bytes of opening and
    // the first 65536 of filler are already too many.
    QTest::newRow("huge line without newline")
        << Answer{200, {"data: {\"choices\":[{\"delta\":{\"content\":\""}, 0ms, std::string(64 * 1024, 'x')}
        << QStringLiteral("llama-server sent a line longer than 65536 bytes");
    // Blank lines add no text and no long line, so only the total can stop them: 16 blocks make
    // exactly 1048576 bytes and the next goes over.
    QTest::newRow("endless blank lines") << Answer{200, {}, 0ms, std::string(64 * 1024, '\n')} << tooLarge;
    // A byte every 100 ms keeps the connection active and adds only about 100 bytes in 10 s, so
    // neither inactivity nor a size limit ends it.
    QTest::newRow("slow bytes") << Answer{200, {"data: "}, 100ms, "a"}
                                 << QStringLiteral("llama-server did not complete its answer within 10 s");
    // One chunk is not JSON, the other is JSON without a delta. The end marker arrives and is not
    // counted, yet a complete stream with nothing readable is a failure, not an empty answer.
    QTest::newRow("only malformed chunks")
        << Answer{200, {"data: {not json\n\n", "data: {\"choices\":[{\"text\":\"no delta\"}]}\n\n", "data: [DONE]\n\n"}, 0ms, {}}
        << QStringLiteral("llama-server sent 2 chunk(s) and none could be read");
    // Chunked framing that carries (almost) no body: one byte of data per 4 KB of extensions, or
    // trailers after the last chunk without end.
    QTest::newRow("endless chunk extensions") << Answer{200, {}, 0ms, "1;" + std::string(4000, 'x') + "\r\n\n\r\n", true} << tooLarge;
    // The decoded body is empty here, so the total must count the bytes received. At 4013 bytes a
    // trailer line, about 262 lines reach the limit.
    QTest::newRow("endless trailers") << Answer{200, {"0\r\n"}, 0ms, "X-Padding: " + std::string(4000, 'x') + "\r\n", true}
                                      << tooLarge;
}

void LlamaServerClientTest::hostileAnswersEndInAFailure()
{
    QFETCH(Answer, answer);
    QFETCH(QString, failure);
    ScriptedLlamaServer server;
    server.queueChatAnswer(answer);
    LlamaServerClient client(lcClientTest(), hostileTiming, hostileLimits);
    // Only a guard against a client that never ends: the client's own deadline comes long before.
    CancellationSource guard;
    QTimer::singleShot(60'000, [&] { guard.cancel(); });
    const auto result = chat(client, socketOf(server), guard.token());
    QVERIFY(!result);
    // If the guard had to step in, the kind would be Cancelled and the test would fail here
    // instead of hanging.
    QCOMPARE(result.error().kind, ChatFailure::Kind::GenerationFailed);
    // The exact message shows which limit ended the exchange, not just that one did.
    QCOMPARE(result.error().message, failure);
}

// With input always waiting, a client that reads until nothing is left would never return to the
// event loop, and the cancel timer could not fire.
void LlamaServerClientTest::cancelEndsAnEndlessRunOfBlankLines()
{
    // A server in a process of its own sends line feeds as fast as the machine allows.
    QTemporaryDir folder;
    // The folder is declared before the process, so it is removed only after the process object is
    // gone.
    const QString socket = folder.filePath(QStringLiteral("llama.sock"));
    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FAKE_LLAMA_CHAT"), QStringLiteral("blank-lines"));
    server.setProcessEnvironment(environment);
    server.start(QStringLiteral(FAKE_LLAMA_SERVER), {QStringLiteral("--host"), socket});
    QVERIFY(server.waitForStarted());
    // Nothing but the cancel may end this exchange: no deadline or size limit within reach.
    LlamaServerClient client(lcClientTest(), LlamaServerClient::Timing{120'000ms, 200ms, 120'000ms},
                             ChatLimits{1 << 20, 1 << 20, std::int64_t(1) << 50});
    // A started process need not be listening yet, so the probe is repeated until it succeeds, for
    // up to 20 s.
    QTRY_VERIFY_WITH_TIMEOUT(QCoro::waitFor(client.probeHealth(socket, 1s)).isHealthy(), 20'000);
    CancellationSource cancel;
    QTimer::singleShot(500, [&] { cancel.cancel(); });
    const auto result = chat(client, socket, cancel.token());
    // The process is ended before the result is checked, since a failed check leaves the test at
    // once.
    server.kill();
    QVERIFY(server.waitForFinished(60000));
    QVERIFY(!result);
    QCOMPARE(result.error().kind, ChatFailure::Kind::Cancelled);
}

void LlamaServerClientTest::probesHealth()
{
    ScriptedLlamaServer server;
    LlamaServerClient client(lcClientTest());
    QVERIFY(QCoro::waitFor(client.probeHealth(socketOf(server), 2s)).isHealthy());
    server.setHealthStatus(503);
    const HealthProbe loading = QCoro::waitFor(client.probeHealth(socketOf(server), 2s));
    QVERIFY(!loading.isHealthy());
    // A server that answers with an error keeps its status, which tells a loading server from an
    // absent one.
    QCOMPARE(loading.httpStatus, 503);
    QString gonePath;
    {
        ScriptedLlamaServer gone;
        gonePath = socketOf(gone);
    }
    const HealthProbe refused = QCoro::waitFor(client.probeHealth(gonePath, 2s));
    // Status 0 means that no HTTP answer came; the reason is then in transportError.
    QCOMPARE(refused.httpStatus, 0);
    QVERIFY(!refused.transportError.isEmpty());
}

// The model names prove whose server answers: only a readable list of a sane size counts.
void LlamaServerClientTest::readsTheModelNames_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("names");
    const QByteArray list = R"({"object":"list","data":[{"id":"a","aliases":["b","c"]},{"id":"d"}]})";
    // The names come out flat and in document order, each id followed by its aliases.
    QTest::newRow("list") << 200 << list << QStringList{"a", "b", "c", "d"};
    // The body is the good list from above, so only the status can make the result empty.
    QTest::newRow("refused") << 401 << list << QStringList();
    QTest::newRow("not JSON") << 200 << QByteArray("a b c") << QStringList();
    // Valid JSON, but data is an object where an array is needed.
    QTest::newRow("no list") << 200 << QByteArray(R"({"data":{"id":"a"}})") << QStringList();
    QTest::newRow("too large") << 200
                               << QByteArray(R"({"data":[{"id":"a","pad":")") + QByteArray(100'000, 'x') + R"("}]})"
                               << QStringList();
}

void LlamaServerClientTest::readsTheModelNames()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, names);
    ScriptedLlamaServer server;
    server.setModelsAnswer(status, body.toStdString());
    LlamaServerClient client(lcClientTest());
    // Every kind of failure gives the same empty list, so a caller cannot tell a refusal from an
    // unreadable answer.
    QCOMPARE(QCoro::waitFor(client.fetchModelNames(socketOf(server), QStringLiteral("key"), 5s)), names);
}

// Provides a QCoreApplication, which the event loop behind waitFor and the timers needs, without
// requiring a display.
QTEST_GUILESS_MAIN(LlamaServerClientTest)
#include "LlamaServerClientTest.moc"
