// The memory our chat client takes against a server that never ends its answer: a stand-in
// llama-server streams without end (text chunks, one endless line, or blank lines) and the client
// asks it again and again for a fixed time. Prints the exchanges, how they ended, and the
// program's peak resident memory.
//
//   bench-chat-client-memory [--seconds N] [--chat endless|huge-line|blank-lines] [--server PATH]
#include "summarization/LlamaServerClient.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <map>

Q_LOGGING_CATEGORY(lcMemoryBench, "com.parlanscribe.Bench")

namespace {

long peakRssKiB()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QCoro::Task<int> run(QString server, QString chat, int seconds)
{
    QTemporaryDir folder;
    const QString socket = folder.filePath(QStringLiteral("llama.sock"));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FAKE_LLAMA_CHAT"), chat);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(server, {QStringLiteral("--host"), socket});
    LlamaServerClient client(lcMemoryBench());
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto probe = client.probeHealth(socket, std::chrono::seconds(1));
        if ((co_await std::move(probe)).isHealthy()) break;
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    }

    CancellationSource stop;
    QTimer::singleShot(seconds * 1000, [&stop] { stop.cancel(); });
    QElapsedTimer clock;
    clock.start();
    std::map<QString, int> outcomes;
    int exchanges = 0;
    while (!stop.token().isCancelled()) {
        auto exchange = client.streamChatCompletion(socket, {{QStringLiteral("user"), QStringLiteral("hi")}}, stop.token());
        const auto result = co_await std::move(exchange);
        ++exchanges;
        ++outcomes[result ? QStringLiteral("answer") : result.error().message.left(60)];
    }
    std::printf("chat=%s seconds=%.1f exchanges=%d peak_rss_mib=%.1f\n", qPrintable(chat), clock.elapsed() / 1000.0,
                exchanges, peakRssKiB() / 1024.0);
    for (const auto& [outcome, count] : outcomes) std::printf("  %4d x %s\n", count, qPrintable(outcome));
    process.kill();
    process.waitForFinished();
    co_return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString server = QStringLiteral(BENCH_FAKE_SERVER);
    QString chat = QStringLiteral("endless");
    int seconds = 30;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--seconds")) seconds = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--chat")) chat = args[i + 1];
        else if (args[i] == QLatin1String("--server")) server = args[i + 1];
    }
    return QCoro::waitFor(run(server, chat, seconds));
}
