// The local language model's latency and our client's cost, on the real llama-server:
//  - start-up: from prepare (the summariser asks for the model) to a healthy server, and to the
//    first streamed token of a summary;
//  - throughput: time per generated token as our streaming client sees it, against llama-server's
//    own figure (the "timings" of its last chunk) and against a bare socket reader of the same
//    stream that parses nothing. Our client must add no measurable cost per token.
// The default model is the tests' steady tiny model (always 500 tokens, never an error).
//
//   bench-llama-server [--model FILE.gguf] [--reps N] [--threads N]
#include "summarization/LLMModelManager.h"
#include "summarization/LlamaServerClient.h"
#include "summarization/LlamaServerManager.h"
#include "summarization/SummarizationService.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

Q_LOGGING_CATEGORY(lcBench, "com.parlanscribe.Bench")

namespace {

double median(std::vector<double> values)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double ms(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

const QList<ChatMessage> kMessages = SummarizationService::buildMessages(
    QStringLiteral("We met on Monday. Anna will send the draft by Wednesday; the launch moves to Friday."), QStringLiteral("en"));

// Reads the stream with a plain socket: counts "data: " lines and notes when each arrives.
struct RawRun {
    double firstMs = 0, lastMs = 0;
    int tokens = 0;
};

RawRun rawStream(const QString& socketPath, const QString& apiKey)
{
    RawRun run;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(5'000)) return run;
    const QByteArray body = LlamaServerClient::chatRequestBody(kMessages);
    QByteArray request = "POST /v1/chat/completions HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
                         "Authorization: Bearer " + apiKey.toUtf8() + "\r\nConnection: close\r\nContent-Length: "
                         + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    QElapsedTimer clock;
    clock.start();
    socket.write(request);
    QByteArray pending;
    bool done = false;
    while (!done && socket.waitForReadyRead(30'000)) {
        pending += socket.readAll();
        // Whole lines only; a token is a data line whose delta carries content.
        qsizetype end = 0;
        while (!done && (end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.startsWith("data: [DONE]")) done = true;
            else if (line.startsWith("data: ") && line.contains("\"delta\":{\"content\":\"")) {
                const double now = ms(clock);
                if (run.tokens == 0) run.firstMs = now;
                run.lastMs = now;
                ++run.tokens;
            }
        }
    }
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("com.parlanscribe.*.info=false"));
    QString model = QStringLiteral(BENCH_DEFAULT_MODEL);
    int reps = 5;
    QByteArray threads = "1";
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--model")) model = args[++i];
        else if (args[i] == QLatin1String("--reps")) reps = args[++i].toInt();
        else if (args[i] == QLatin1String("--threads")) threads = args[++i].toUtf8();
    }
    // The server takes its thread count from the environment; its command line is fixed.
    qputenv("LLAMA_ARG_THREADS", threads);

    QTemporaryDir dir;
    LLMModelManager store(dir.filePath(QStringLiteral("llm-models")));
    QDir().mkpath(store.modelsDirectory());
    const LLMModelInfo entry = *LLMModelInfo::find(QStringLiteral("qwen3-4b-q4km"));
    if (!QFile::copy(model, QDir(store.modelsDirectory()).filePath(entry.filename))) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(model));
        return 1;
    }
    std::printf("model %s, llama-server threads %s, %d reps\n\n", qPrintable(QFileInfo(model).fileName()), threads.constData(), reps);

    // --- start-up ---
    std::vector<double> healthy, firstToken;
    for (int rep = 0; rep < reps; ++rep) {
        LlamaServerManager server;
        SummarizationService service(server, store);
        LlamaServerClient client(lcBench());
        QElapsedTimer clock;
        clock.start();
        auto prepare = service.prepare(entry.id);
        if (!QCoro::waitFor(std::move(prepare))) return 2;
        healthy.push_back(ms(clock));
        double first = -1;
        auto chat = client.streamChatCompletion(server.socketPath(), kMessages, {}, [&](const QString&) {
            if (first < 0) first = ms(clock);
        }, server.endpoint()->apiKey);
        if (!QCoro::waitFor(std::move(chat))) return 3;
        firstToken.push_back(first);
    }
    std::printf("%-34s %10s\n", "start-up (median)", "ms");
    std::printf("%-34s %10.1f\n", "prepare -> healthy", median(healthy));
    std::printf("%-34s %10.1f\n\n", "prepare -> first streamed token", median(firstToken));

    // --- throughput ---
    LlamaServerManager server;
    SummarizationService service(server, store);
    auto prepare = service.prepare(entry.id);
    if (!QCoro::waitFor(std::move(prepare))) return 2;
    LlamaServerClient client(lcBench());
    std::vector<double> ours, theirs, raw;
    int tokens = 0;
    for (int rep = 0; rep < reps; ++rep) {
        // Alternate which reader goes first, so neither always meets a warmer server.
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (rep % 2 == 0)) {
                QElapsedTimer clock;
                clock.start();
                double first = -1, last = -1;
                int pieces = 0;
                auto chat = client.streamChatCompletion(server.socketPath(), kMessages, {}, [&](const QString&) {
                    const double now = ms(clock);
                    if (first < 0) first = now;
                    last = now;
                    ++pieces;
                }, server.endpoint()->apiKey);
                auto result = QCoro::waitFor(std::move(chat));
                tokens = result ? result->timings.value(QStringLiteral("predicted_n")).toInt() : 0;
                if (!result || pieces < 2 || tokens < 2) return 4;
                // Several tokens may arrive in one read: count the server's tokens, not our reads.
                ours.push_back((last - first) / (tokens - 1));
                theirs.push_back(result->timings.value(QStringLiteral("predicted_per_token_ms")).toDouble());
            } else {
                const RawRun run = rawStream(server.socketPath(), server.endpoint()->apiKey);
                if (run.tokens < 2) return 5;
                raw.push_back((run.lastMs - run.firstMs) / (run.tokens - 1));
            }
        }
    }
    const double oursMs = median(ours), theirsMs = median(theirs), rawMs = median(raw);
    std::printf("%-34s %10s %12s\n", "per generated token (median)", "ms", "vs server");
    std::printf("%-34s %10.4f %11.1f%%\n", "llama-server's own timings", theirsMs, 0.0);
    std::printf("%-34s %10.4f %+11.1f%%\n", "bare socket reader", rawMs, 100.0 * (rawMs / theirsMs - 1.0));
    std::printf("%-34s %10.4f %+11.1f%%\n", "our streaming client", oursMs, 100.0 * (oursMs / theirsMs - 1.0));
    std::printf("\nour client against the bare reader: %+.1f%% per token (%d tokens an answer)\n",
                100.0 * (oursMs / rawMs - 1.0), tokens);
    server.shutdown();
    return 0;
}
