// The summariser end to end on the real llama-server and tiny generated models: prepare starts a
// healthy server on the chosen model, summaries stream through it, another model replaces it,
// a random model's error event is a failure, the server listens on its private socket and on no
// network port, a server that died is never talked to again, and nothing of ours is left running.
#include "ScriptedLlamaServer.h"
#include "ServerProcesses.h"
#include "base/Log.h"
#include "support/TempHome.h"
#include "summarization/LLMModelManager.h"
#include "summarization/LlamaServerManager.h"
#include "summarization/SummarizationService.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QSet>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>

using namespace std::chrono_literals;

namespace {

// The inodes of the sockets a process holds open.
QSet<QByteArray> socketInodes(qint64 pid)
{
    QSet<QByteArray> inodes;
    QDirIterator fds(QStringLiteral("/proc/%1/fd").arg(pid), QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    while (fds.hasNext()) {
        const QString target = QFileInfo(fds.next()).symLinkTarget();
        const QString name = QFileInfo(target).fileName();  // "socket:[12345]"
        if (name.startsWith(QStringLiteral("socket:["))) inodes.insert(name.mid(8).chopped(1).toLatin1());
    }
    return inodes;
}

// The rows of a /proc/net table of the process's network namespace, split on blanks.
QList<QList<QByteArray>> netTable(qint64 pid, const char* table)
{
    QFile file(QStringLiteral("/proc/%1/net/%2").arg(pid).arg(QLatin1String(table)));
    QList<QList<QByteArray>> rows;
    if (!file.open(QIODevice::ReadOnly)) return rows;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines[i].trimmed().isEmpty()) rows.append(lines[i].simplified().split(' '));
    return rows;
}


}  // namespace

class LlamaServerRealTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void summarisesOnTheChosenModel();
    void anotherModelReplacesTheServer();
    void servesOnItsPrivateSocketAndOnNoNetworkPort();
    void deadServerIsNeverTalkedToAgain();
    void randomOutputFailsOrSucceedsButNeverTruncates();
    void cancellingASummaryLeavesTheServerUsable();
    void onlyOurClientMayChat();
    void preparingAMissingModelTouchesNothing();
    void summaryNeedsARunningServer();

private:
    Result<void, SummarizationError> prepare(const QString& id, CancellationToken cancel = {})
    {
        auto task = m_service->prepare(id, cancel);
        return QCoro::waitFor(std::move(task));
    }
    Result<QString, SummarizationError> summarize(const QString& text, CancellationToken cancel = {})
    {
        auto task = m_service->summarize(text, QStringLiteral("en"), cancel);
        return QCoro::waitFor(std::move(task));
    }
    void remember() { m_pids += m_server->liveProcessIds(); }

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<LLMModelManager> m_models;
    std::unique_ptr<LlamaServerManager> m_server;
    std::unique_ptr<SummarizationService> m_service;
    QList<qint64> m_pids;
};

void LlamaServerRealTest::initTestCase()
{
    // The server uses every core by default; on a busy test machine one thread is far faster.
    qputenv("LLAMA_ARG_THREADS", "1");
    QVERIFY(QFileInfo(QStringLiteral(LLAMA_SERVER)).isExecutable());
}

void LlamaServerRealTest::init()
{
    m_home = std::make_unique<TempHome>();
    m_models = std::make_unique<LLMModelManager>(m_home->filePath(QStringLiteral("llm-models")));
    QDir().mkpath(m_models->modelsDirectory());
    const QDir dir(m_models->modelsDirectory());
    QVERIFY(QFile::copy(QStringLiteral(TINY_STEADY_MODEL), dir.filePath(QStringLiteral("Qwen3-4B-Q4_K_M.gguf"))));
    QVERIFY(QFile::copy(QStringLiteral(TINY_RANDOM_MODEL), dir.filePath(QStringLiteral("Qwen3-8B-Q4_K_M.gguf"))));
    LlamaServerManager::Config config;
    config.executable = QStringLiteral(LLAMA_SERVER);
    m_server = std::make_unique<LlamaServerManager>(config);
    m_service = std::make_unique<SummarizationService>(*m_server, *m_models);
    m_pids.clear();
}

void LlamaServerRealTest::cleanup()
{
    remember();
    m_service.reset();
    m_server.reset();  // ends every server of ours
    QTRY_COMPARE_WITH_TIMEOUT(aliveOf(m_pids), QList<qint64>(), 5'000);
    m_models.reset();
    m_home.reset();
}

void LlamaServerRealTest::summarisesOnTheChosenModel()
{
    QVERIFY(prepare(QStringLiteral("qwen3-4b-q4km")));
    remember();
    QVERIFY(m_server->isRunning());
    QVERIFY(m_service->isModelLoaded());
    QVERIFY(m_service->isServerAvailable());
    QCOMPARE(m_server->currentModelPath(), *m_models->modelPath(*LLMModelInfo::find(QStringLiteral("qwen3-4b-q4km"))));
    const qint64 pid = m_server->processId();

    const auto summary = summarize(QStringLiteral("We agreed to ship on Friday."));
    QVERIFY2(summary, summary ? "" : qPrintable(summary.error().errorDescription()));
    // The steady model says " summary" until the 500-token limit.
    QCOMPARE(summary->count(QStringLiteral("summary")), 500);

    // The same model again reuses the server.
    QVERIFY(prepare(QStringLiteral("qwen3-4b-q4km")));
    QCOMPARE(m_server->processId(), pid);
}

void LlamaServerRealTest::anotherModelReplacesTheServer()
{
    QVERIFY(prepare(QStringLiteral("qwen3-4b-q4km")));
    const qint64 first = m_server->processId();
    m_pids << first;
    QVERIFY(prepare(QStringLiteral("qwen3-8b-q4km")));
    remember();
    QVERIFY(m_server->processId() != first);
    QVERIFY(m_server->currentModelPath().endsWith(QStringLiteral("Qwen3-8B-Q4_K_M.gguf")));
    QTRY_VERIFY_WITH_TIMEOUT(!isProcessAlive(first), 5'000);
    QVERIFY(m_server->isRunning());
}

void LlamaServerRealTest::servesOnItsPrivateSocketAndOnNoNetworkPort()
{
    Log::Capture log;
    QVERIFY(prepare(QStringLiteral("qwen3-4b-q4km")));
    remember();
    const qint64 pid = m_server->processId();
    const QSet<QByteArray> sockets = socketInodes(pid);
    QVERIFY(!sockets.isEmpty());
    // No TCP or UDP socket of any state, IPv4 or IPv6: no port at all. (Column 10 is the inode.)
    for (const char* table : {"tcp", "tcp6", "udp", "udp6"})
        for (const QList<QByteArray>& row : netTable(pid, table))
            QVERIFY2(row.size() < 10 || !sockets.contains(row[9]), table);
    // A UNIX socket of its own, listening (state 01, flag __SO_ACCEPTCON) at the manager's path.
    bool listening = false;
    for (const QList<QByteArray>& row : netTable(pid, "unix"))
        if (row.size() >= 8 && sockets.contains(row[6]) && row[3] == "00010000" && row[7] == QFile::encodeName(m_server->socketPath()))
            listening = true;
    QVERIFY(listening);

    // The server's proof and its key are in its owner-only environment, never on its command line
    // (which any local user can read) nor in the log.
    QFile environFile(QStringLiteral("/proc/%1/environ").arg(pid));
    QVERIFY(environFile.open(QIODevice::ReadOnly));
    QByteArray alias;
    for (const QByteArray& entry : environFile.readAll().split('\0'))
        if (entry.startsWith("LLAMA_ARG_ALIAS=")) alias = entry.mid(16);
    QCOMPARE(alias.size(), 32);
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    QVERIFY(cmdline.open(QIODevice::ReadOnly));
    const QByteArray commandLine = cmdline.readAll();
    for (const QByteArray& secret : {alias, m_server->endpoint()->apiKey.toUtf8()}) {
        QVERIFY(!commandLine.contains(secret));
        QVERIFY(!log.contains(QString::fromLatin1(secret)));
    }
}

void LlamaServerRealTest::deadServerIsNeverTalkedToAgain()
{
    // The server dies as under the OOM killer, and another server sits at its socket before this
    // process has handled the end: the summary fails without a word sent; the next prepare
    // starts a new server, which summarises.
    QVERIFY(prepare(QStringLiteral("qwen3-4b-q4km")));
    const qint64 first = m_server->processId();
    m_pids << first;
    const QString socket = m_server->socketPath();
    QCOMPARE(::kill(static_cast<pid_t>(first), SIGKILL), 0);
    QDeadlineTimer dead(5s);
    while (!hasExited(first) && !dead.hasExpired()) QThread::msleep(1);
    QVERIFY(hasExited(first));
    QVERIFY(QFile::remove(socket));
    ScriptedLlamaServer impostor(socket.toStdString());
    impostor.queueChatAnswer({200, {ScriptedLlamaServer::streamOf({"taken"})}});

    const auto lost = summarize(QStringLiteral("The door code is 4711."));
    QVERIFY(!lost);
    QCOMPARE(lost.error().kind, SummarizationError::Kind::ServerUnavailable);
    QVERIFY(prepare(QStringLiteral("qwen3-4b-q4km")));
    remember();
    QVERIFY(m_server->processId() != first);
    QVERIFY(m_server->socketPath() != socket);
    const auto summary = summarize(QStringLiteral("The door code is 4711."));
    QVERIFY2(summary, summary ? "" : qPrintable(summary.error().errorDescription()));
    QCOMPARE(impostor.chatRequestCount(), 0);
    QCOMPARE(impostor.healthRequestCount(), 0);
}

void LlamaServerRealTest::randomOutputFailsOrSucceedsButNeverTruncates()
{
    QVERIFY(prepare(QStringLiteral("qwen3-8b-q4km")));
    remember();
    int failures = 0;
    for (int i = 0; i < 3; ++i) {
        const auto summary = summarize(QStringLiteral("hello"));
        if (summary) continue;
        // The random model's output can make the server end the stream with an error chunk:
        // that is a failure with the server's message, never a truncated success.
        QCOMPARE(summary.error().kind, SummarizationError::Kind::GenerationFailed);
        QVERIFY2(summary.error().detail.startsWith(QStringLiteral("llama-server error: ")), qPrintable(summary.error().detail));
        ++failures;
    }
    qInfo() << "random model failures:" << failures << "of 3";
    QVERIFY(m_server->isRunning());
}

void LlamaServerRealTest::cancellingASummaryLeavesTheServerUsable()
{
    QVERIFY(prepare(QStringLiteral("qwen3-4b-q4km")));
    remember();
    CancellationSource cancel;
    cancel.cancel();
    const auto cancelled = summarize(QStringLiteral("text"), cancel.token());
    QVERIFY(!cancelled);
    QVERIFY(cancelled.error().isCancelled());
    QVERIFY(summarize(QStringLiteral("text again")));
}

void LlamaServerRealTest::onlyOurClientMayChat()
{
    QVERIFY(prepare(QStringLiteral("qwen3-4b-q4km")));
    remember();
    QVERIFY(!m_server->endpoint()->apiKey.isEmpty());
    // A program of the user's own that finds the socket, without the key, is turned away.
    LlamaServerClient stranger(*QLoggingCategory::defaultCategory());
    auto task = stranger.streamChatCompletion(m_server->socketPath(), {{QStringLiteral("user"), QStringLiteral("hi")}});
    const auto result = QCoro::waitFor(std::move(task));
    QVERIFY(!result);
    QCOMPARE(result.error().message, QStringLiteral("llama-server returned status 401"));
}

void LlamaServerRealTest::preparingAMissingModelTouchesNothing()
{
    const auto unknown = prepare(QStringLiteral("no-such-model"));
    QVERIFY(!unknown);
    QCOMPARE(unknown.error().kind, SummarizationError::Kind::ModelNotDownloaded);
    QCOMPARE(unknown.error().detail, QStringLiteral("no-such-model"));
    const auto missing = prepare(QStringLiteral("gpt-oss-20b-q4km"));
    QVERIFY(!missing);
    QCOMPARE(missing.error().kind, SummarizationError::Kind::ModelNotDownloaded);
    QCOMPARE(missing.error().detail, QStringLiteral("GPT-oss 20B"));
    QVERIFY(m_server->liveProcessIds().isEmpty());
}

void LlamaServerRealTest::summaryNeedsARunningServer()
{
    const auto empty = summarize(QString());
    QCOMPARE(empty.error().kind, SummarizationError::Kind::EmptyText);
    const auto noServer = summarize(QStringLiteral("   "));
    QCOMPARE(noServer.error().kind, SummarizationError::Kind::ServerUnavailable);
    QVERIFY(prepare(QStringLiteral("qwen3-4b-q4km")));
    remember();
    m_server->stop();
    QCOMPARE(summarize(QStringLiteral("text")).error().kind, SummarizationError::Kind::ServerUnavailable);
}

QTEST_GUILESS_MAIN(LlamaServerRealTest)
#include "LlamaServerRealTest.moc"
