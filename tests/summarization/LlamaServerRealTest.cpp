// The summariser end to end on the real llama-server and tiny generated models: prepare starts a
// healthy server on the chosen model, summaries stream through it, another model replaces it,
// a random model's error event is a failure, and nothing of ours is left running.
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
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

class LlamaServerRealTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void summarisesOnTheChosenModel();
    void anotherModelReplacesTheServer();
    void startMovesOnWhenItsPortIsTakenBeforeTheServerBindsIt();
    void anotherServerOnTheChildsPortNeverReceivesText();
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
    void useServer(const LlamaServerManager::Config& config)
    {
        m_service.reset();
        m_server = std::make_unique<LlamaServerManager>(config);
        m_service = std::make_unique<SummarizationService>(*m_server, *m_models);
    }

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

void LlamaServerRealTest::startMovesOnWhenItsPortIsTakenBeforeTheServerBindsIt()
{
    // Another program holds the first candidate, and binds the port the probe picks the moment
    // it is picked, before the server can: the server cannot bind it and exits.
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, LlamaServerManager::kFirstPort));
    QTcpServer thief;
    QList<int> ports;
    bool taken = false;
    connect(m_server.get(), &LlamaServerManager::portChanged, &thief, [&] {
        ports << m_server->port();
        if (ports.size() == 1) taken = thief.listen(QHostAddress::LocalHost, static_cast<quint16>(m_server->port()));
    });
    const auto prepared = prepare(QStringLiteral("qwen3-4b-q4km"));
    remember();
    QVERIFY2(prepared, prepared ? "" : qPrintable(prepared.error().errorDescription()));
    QVERIFY(taken);
    QCOMPARE(ports.size(), 2);
    QCOMPARE(ports.first(), LlamaServerManager::kFirstPort + 1);
    QVERIFY(ports.last() > ports.first());
    QCOMPARE(m_server->port(), ports.last());
    QVERIFY(m_server->isRunning());
    LlamaServerClient client(*QLoggingCategory::defaultCategory());
    QVERIFY(QCoro::waitFor(client.probeHealth(m_server->port(), 5s)).isHealthy());
}

void LlamaServerRealTest::anotherServerOnTheChildsPortNeverReceivesText()
{
    // Another program binds the port the probe picks before our server can, and answers the
    // health probe as a server would. The probes follow each other fast, so they reach it while
    // our server is still on its way to finding the port taken.
    Log::Capture log;
    LlamaServerManager::Config config;
    config.executable = QStringLiteral(LLAMA_SERVER);
    config.healthInterval = 2ms;
    config.healthAttempts = 30'000;
    config.firstPort = LlamaServerManager::kFirstPort + 1;  // a port change to catch
    useServer(config);
    std::unique_ptr<ScriptedLlamaServer> stranger;
    QList<int> ports;
    connect(m_server.get(), &LlamaServerManager::portChanged, this, [&] {
        ports << m_server->port();
        try {  // a throw must not cross the signal; the missing stranger fails the test
            if (!stranger) stranger = std::make_unique<ScriptedLlamaServer>(m_server->port());
        } catch (const std::exception&) {
        }
    });
    const auto prepared = prepare(QStringLiteral("qwen3-4b-q4km"));
    remember();
    QVERIFY(stranger);
    QVERIFY(stranger->healthRequestCount() > 0);
    const bool summarised = prepared && summarize(QStringLiteral("The door code is 4711."));
    QCOMPARE(stranger->chatRequestCount(), 0);
    QVERIFY2(prepared, prepared ? "" : qPrintable(prepared.error().errorDescription()));
    QVERIFY(summarised);
    QVERIFY(log.contains(QStringLiteral("Port %1 is answered by another program").arg(stranger->port())));
    QCOMPARE(ports.size(), 2);
    QVERIFY(ports.last() > stranger->port());

    // The server's proof and its key are in its owner-only environment, never on its command line
    // (which any local user can read) nor in the log.
    QFile environFile(QStringLiteral("/proc/%1/environ").arg(m_server->processId()));
    QVERIFY(environFile.open(QIODevice::ReadOnly));
    QByteArray alias;
    for (const QByteArray& entry : environFile.readAll().split('\0'))
        if (entry.startsWith("LLAMA_ARG_ALIAS=")) alias = entry.mid(16);
    QCOMPARE(alias.size(), 32);
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(m_server->processId()));
    QVERIFY(cmdline.open(QIODevice::ReadOnly));
    const QByteArray commandLine = cmdline.readAll();
    for (const QByteArray& secret : {alias, m_server->apiKey().toUtf8()}) {
        QVERIFY(!commandLine.contains(secret));
        QVERIFY(!log.contains(QString::fromLatin1(secret)));
    }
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
    QVERIFY(!m_server->apiKey().isEmpty());
    // Any other program, or a web page in a browser, that finds the port is turned away.
    LlamaServerClient stranger(*QLoggingCategory::defaultCategory());
    auto task = stranger.streamChatCompletion(m_server->port(), {{QStringLiteral("user"), QStringLiteral("hi")}});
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
