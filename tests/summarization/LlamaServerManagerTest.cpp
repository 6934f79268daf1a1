// The server manager on a stand-in executable that misbehaves on purpose: the command line,
// ports, health waits, exits, stops, serialised starts and cancellation. After every test no
// process of ours runs (checked by PID).
#include "ScriptedLlamaServer.h"
#include "ServerProcesses.h"
#include "base/ComputeThreads.h"
#include "base/Log.h"
#include "summarization/LlamaServerManager.h"

#include <QCoroTask>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Holds a loopback port listening for its lifetime. Bound with address reuse, as servers bind: the
// servers of earlier tests leave their ports' closed connections in TIME_WAIT.
class BoundPort {
public:
    explicit BoundPort(int port) : m_fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        const int reuse = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_bound = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(m_fd, 1) == 0;
    }
    ~BoundPort() { ::close(m_fd); }
    bool bound() const { return m_bound; }

private:
    int m_fd;
    bool m_bound = false;
};

}  // namespace

class LlamaServerManagerTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void launchesWithTheTwelveArguments();
    void missingExecutableChangesNothing();
    void searchesPortsFromTheFirst();
    void exitDuringStartIsALaunchFailure();
    void neverHealthyTimesOutAndEndsTheProcess();
    void anotherProgramOnTheChildsPortIsNeverTakenForIt_data();
    void anotherProgramOnTheChildsPortIsNeverTakenForIt();
    void reusesTheRunningServerAndReplacesItForAnotherModel();
    void stopLogsOnlyWhenAProcessRuns();
    void cancellingTheStartEndsTheProcess();
    void stopDuringStartEndsTheStart();
    void overlappingStartsLaunchOneServer();
    void serverThatExitsByItselfIsNoLongerRunning();
    void monitorLogsAFailingHealthCheck();
    void childDiesWithItsParent();
    void serverComputesOnTheEnginesShare_data();
    void serverComputesOnTheEnginesShare();

private:
    LlamaServerManager::Config config(const QString& mode, int attempts = 40);
    void setMode(const QString& mode) { qputenv("FAKE_LLAMA_MODE", mode.toUtf8()); }
    Result<void, LlamaServerError> start(LlamaServerManager& manager, const QString& model, CancellationToken cancel = {})
    {
        auto task = manager.start(model, cancel);
        return QCoro::waitFor(std::move(task));
    }
    void remember(const LlamaServerManager& manager) { m_pids += manager.liveProcessIds(); }

    QTemporaryDir m_dir;
    QList<qint64> m_pids;
    int m_basePort = 0;
};

LlamaServerManager::Config LlamaServerManagerTest::config(const QString& mode, int attempts)
{
    setMode(mode);
    LlamaServerManager::Config c;
    c.executable = QStringLiteral(FAKE_LLAMA_SERVER);
    c.firstPort = m_basePort;
    c.healthInterval = 50ms;
    c.healthAttempts = attempts;
    c.monitorInterval = 100ms;
    c.terminateGrace = 2s;
    return c;
}

void LlamaServerManagerTest::init()
{
    m_pids.clear();
    // A range of our own for each test, away from the real server's 8847 and from other test
    // runs: ports of an earlier test may linger in TIME_WAIT.
    static int testIndex = 0;
    m_basePort = 20000 + (::getpid() % 500) * 40 + (testIndex++ % 3) * 12;
    qunsetenv("FAKE_LLAMA_ARGS");
    qunsetenv("FAKE_LLAMA_THREADS");
}

void LlamaServerManagerTest::cleanup()
{
    // A cancelled health monitor ends on its next turn of the event loop; let it take that turn,
    // so no coroutine is left waiting when the test ends.
    QTest::qWait(50);
    // Give stopped servers their grace, then none may be left.
    QTRY_COMPARE_WITH_TIMEOUT(aliveOf(m_pids), QList<qint64>(), 5'000);
}

void LlamaServerManagerTest::launchesWithTheTwelveArguments()
{
    Log::Capture log;
    const QString argsFile = m_dir.filePath(QStringLiteral("args"));
    qputenv("FAKE_LLAMA_ARGS", argsFile.toUtf8());
    LlamaServerManager manager(config(QStringLiteral("healthy")));
    QVERIFY(start(manager, QStringLiteral("/models/a b.gguf")));
    remember(manager);
    QVERIFY(manager.isRunning());
    QCOMPARE(manager.currentModelPath(), QStringLiteral("/models/a b.gguf"));
    QCOMPARE(manager.port(), m_basePort);
    QFile file(argsFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(args, LlamaServerManager::serverArguments(QStringLiteral("/models/a b.gguf"), m_basePort));
    QCOMPARE(args, (QStringList{"-m", "/models/a b.gguf", "--host", "127.0.0.1", "--port", QString::number(m_basePort),
                                "-ngl", "99", "--ctx-size", "4096", "--parallel", "1"}));
    QVERIFY(log.contains(QStringLiteral("llama-server launched on port %1, pid: %2, model: /models/a b.gguf")
                             .arg(m_basePort).arg(manager.processId())));
    QVERIFY(log.contains(QStringLiteral("llama-server is healthy")));
    // Error output is drained and logged, trimmed.
    QTRY_VERIFY(log.contains(QStringLiteral("llama-server: loading model")));
    QCOMPARE(LlamaServerManager::serverArguments(QStringLiteral("m"), 12345)[5], QStringLiteral("12345"));
}

void LlamaServerManagerTest::missingExecutableChangesNothing()
{
    LlamaServerManager::Config c = config(QStringLiteral("healthy"));
    c.executable = m_dir.filePath(QStringLiteral("no-such-server"));
    LlamaServerManager manager(c);
    const auto result = start(manager, QStringLiteral("m.gguf"));
    QVERIFY(!result);
    QCOMPARE(result.error().kind, LlamaServerError::Kind::BinaryNotFound);
    QCOMPARE(manager.port(), LlamaServerManager::kFirstPort);
    QVERIFY(manager.liveProcessIds().isEmpty());
}

void LlamaServerManagerTest::searchesPortsFromTheFirst()
{
    {
        BoundPort taken(m_basePort);
        QVERIFY(taken.bound());
        QCOMPARE(LlamaServerManager::findAvailablePort(m_basePort), std::optional<int>(m_basePort + 1));
        LlamaServerManager manager(config(QStringLiteral("healthy")));
        QVERIFY(start(manager, QStringLiteral("m.gguf")));
        remember(manager);
        QCOMPARE(manager.port(), m_basePort + 1);
        manager.stop();
    }
    // Every candidate taken: no server starts, since whatever holds the port could answer.
    std::vector<std::unique_ptr<BoundPort>> all;
    for (int i = 0; i < LlamaServerManager::kPortCandidates; ++i) all.push_back(std::make_unique<BoundPort>(m_basePort + i));
    QCOMPARE(LlamaServerManager::findAvailablePort(m_basePort), std::nullopt);
    LlamaServerManager manager(config(QStringLiteral("healthy")));
    const auto result = start(manager, QStringLiteral("m.gguf"));
    QVERIFY(!result);
    QCOMPARE(result.error().kind, LlamaServerError::Kind::LaunchFailed);
    QVERIFY(manager.liveProcessIds().isEmpty());
}

void LlamaServerManagerTest::exitDuringStartIsALaunchFailure()
{
    LlamaServerManager manager(config(QStringLiteral("exit1")));
    const auto result = start(manager, QStringLiteral("m.gguf"));
    QVERIFY(!result);
    QCOMPARE(result.error().kind, LlamaServerError::Kind::LaunchFailed);
    QCOMPARE(result.error().message, QStringLiteral("Process exited with code 1"));
    QVERIFY(!manager.isRunning());
    QVERIFY(manager.currentModelPath().isEmpty());
}

void LlamaServerManagerTest::neverHealthyTimesOutAndEndsTheProcess()
{
    Log::Capture log;
    LlamaServerManager manager(config(QStringLiteral("never-healthy"), 6));
    QList<qint64> launched;
    connect(&manager, &LlamaServerManager::processChanged, this, [&] {
        if (manager.processId()) launched.append(manager.processId());
    });
    const auto result = start(manager, QStringLiteral("m.gguf"));
    m_pids += launched;
    QVERIFY(!result);
    QCOMPARE(result.error().kind, LlamaServerError::Kind::StartupTimeout);
    QVERIFY(log.contains(QStringLiteral("llama-server terminated")));
    QVERIFY(!manager.isRunning());
    QCOMPARE(launched.size(), 1);
}

// A program binds the child's port before the child (which here stays up without listening) and
// answers the health probe: only a server that lists our child's secret alias counts as started.
void LlamaServerManagerTest::anotherProgramOnTheChildsPortIsNeverTakenForIt_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("models");
    QTest::newRow("no model list") << 404 << QByteArray();
    QTest::newRow("another server's model list")
        << 200 << QByteArray(R"({"object":"list","data":[{"id":"model.gguf","aliases":["model.gguf"]}]})");
}

void LlamaServerManagerTest::anotherProgramOnTheChildsPortIsNeverTakenForIt()
{
    QFETCH(int, status);
    QFETCH(QByteArray, models);
    Log::Capture log;
    LlamaServerManager manager(config(QStringLiteral("no-listen"), 10));
    std::unique_ptr<ScriptedLlamaServer> stranger;
    connect(&manager, &LlamaServerManager::portChanged, this, [&] {
        remember(manager);
        if (stranger) return;
        try {  // a throw must not cross the signal; the missing stranger fails the test
            stranger = std::make_unique<ScriptedLlamaServer>(manager.port());
            stranger->setModelsAnswer(status, models.toStdString());
        } catch (const std::exception&) {
        }
    });
    connect(&manager, &LlamaServerManager::processChanged, this, [&] { remember(manager); });
    const auto result = start(manager, QStringLiteral("m.gguf"));
    QVERIFY(stranger);
    QVERIFY(stranger->healthRequestCount() > 0);
    QVERIFY(!result);
    QCOMPARE(result.error().kind, LlamaServerError::Kind::LaunchFailed);
    QCOMPARE(result.error().message, QStringLiteral("Another program answers on local port %1").arg(stranger->port()));
    QVERIFY(!manager.isRunning());
    QCOMPARE(log.lines().filter(QStringLiteral("is answered by another program")).size(), 1);
}

void LlamaServerManagerTest::reusesTheRunningServerAndReplacesItForAnotherModel()
{
    Log::Capture log;
    LlamaServerManager manager(config(QStringLiteral("healthy")));
    QVERIFY(start(manager, QStringLiteral("a.gguf")));
    const qint64 first = manager.processId();
    m_pids << first;
    const int linesBefore = log.lines().size();
    QVERIFY(start(manager, QStringLiteral("a.gguf")));
    QCOMPARE(manager.processId(), first);
    QCOMPARE(log.lines().size(), linesBefore);  // reused: nothing logged

    QVERIFY(start(manager, QStringLiteral("b.gguf")));
    const qint64 second = manager.processId();
    m_pids << second;
    QVERIFY(second != first);
    QVERIFY(log.contains(QStringLiteral("llama-server terminated")));
    // The old server's end is logged but changes nothing of the new one.
    QTRY_VERIFY(!isProcessAlive(first));
    QTest::qWait(100);
    QVERIFY(manager.isRunning());
    QCOMPARE(manager.currentModelPath(), QStringLiteral("b.gguf"));
    // Searched again from the first port (which may still be in use while the old server goes).
    QVERIFY(manager.port() >= m_basePort && manager.port() < m_basePort + LlamaServerManager::kPortCandidates);
    manager.shutdown();
    QVERIFY(manager.liveProcessIds().isEmpty());
}

void LlamaServerManagerTest::stopLogsOnlyWhenAProcessRuns()
{
    Log::Capture log;
    LlamaServerManager manager(config(QStringLiteral("healthy")));
    manager.stop();
    QVERIFY(!log.contains(QStringLiteral("llama-server terminated")));
    QCOMPARE(manager.port(), LlamaServerManager::kFirstPort);
    QVERIFY(start(manager, QStringLiteral("a.gguf")));
    remember(manager);
    const int port = manager.port();
    manager.stop();
    QVERIFY(log.contains(QStringLiteral("llama-server terminated")));
    QVERIFY(!manager.isRunning());
    QVERIFY(manager.currentModelPath().isEmpty());
    QCOMPARE(manager.port(), port);
}

void LlamaServerManagerTest::cancellingTheStartEndsTheProcess()
{
    LlamaServerManager manager(config(QStringLiteral("never-healthy")));
    CancellationSource cancel;
    QTimer::singleShot(300, [&] {
        remember(manager);
        cancel.cancel();
    });
    const auto result = start(manager, QStringLiteral("m.gguf"), cancel.token());
    QVERIFY(!result);
    QCOMPARE(result.error().kind, LlamaServerError::Kind::Cancelled);
    QCOMPARE(m_pids.size(), 1);
    QVERIFY(manager.currentModelPath().isEmpty());
}

void LlamaServerManagerTest::stopDuringStartEndsTheStart()
{
    LlamaServerManager manager(config(QStringLiteral("never-healthy")));
    QTimer::singleShot(300, [&] {
        remember(manager);
        manager.stop();
    });
    const auto result = start(manager, QStringLiteral("m.gguf"));
    QVERIFY(!result);
    QCOMPARE(result.error().kind, LlamaServerError::Kind::Cancelled);
    QVERIFY(!manager.isRunning());
}

void LlamaServerManagerTest::overlappingStartsLaunchOneServer()
{
    LlamaServerManager manager(config(QStringLiteral("healthy")));
    QSignalSpy launches(&manager, &LlamaServerManager::processChanged);
    auto first = manager.start(QStringLiteral("a.gguf"));
    auto second = manager.start(QStringLiteral("a.gguf"));
    QVERIFY(QCoro::waitFor(std::move(first)));
    QVERIFY(QCoro::waitFor(std::move(second)));
    remember(manager);
    QCOMPARE(launches.size(), 1);
    QCOMPARE(manager.liveProcessIds().size(), 1);
}

void LlamaServerManagerTest::serverThatExitsByItselfIsNoLongerRunning()
{
    LlamaServerManager manager(config(QStringLiteral("quit-soon")));
    QVERIFY(start(manager, QStringLiteral("a.gguf")));
    const qint64 first = manager.processId();
    m_pids << first;
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isRunning(), 5'000);
    QVERIFY(manager.currentModelPath().isEmpty());
    QVERIFY(start(manager, QStringLiteral("a.gguf")));
    remember(manager);
    QVERIFY(manager.processId() != first);
}

void LlamaServerManagerTest::monitorLogsAFailingHealthCheck()
{
    Log::Capture log;
    LlamaServerManager manager(config(QStringLiteral("flaky")));
    QVERIFY(start(manager, QStringLiteral("a.gguf")));
    remember(manager);
    QTRY_VERIFY(log.contains(QStringLiteral("llama-server health check failed: 500")));
    QVERIFY(manager.isRunning());  // the monitor only logs
}

void LlamaServerManagerTest::childDiesWithItsParent()
{
    // A helper process runs a manager with a server, then dies without any clean-up; the kernel
    // must end the server too.
    QProcess helper;
    helper.setProgram(QCoreApplication::applicationFilePath());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LLAMA_MANAGER_CRASH_HELPER"), QString::number(m_basePort + 5));
    env.insert(QStringLiteral("FAKE_LLAMA_MODE"), QStringLiteral("healthy"));
    helper.setProcessEnvironment(env);
    helper.start();
    QVERIFY(helper.waitForFinished(15'000));
    const qint64 serverPid = QString::fromUtf8(helper.readAllStandardOutput()).trimmed().toLongLong();
    QVERIFY2(serverPid > 0, helper.readAllStandardError().constData());
    m_pids << serverPid;
    QTRY_VERIFY_WITH_TIMEOUT(!isProcessAlive(serverPid), 5'000);
}

// The server computes on the engines' share of the cores unless the environment already says how
// many threads (the tests' LLAMA_ARG_THREADS=1); its command line stays the fixed one.
void LlamaServerManagerTest::serverComputesOnTheEnginesShare_data()
{
    QTest::addColumn<QByteArray>("inherited");
    QTest::addColumn<QString>("threads");
    QTest::newRow("unset") << QByteArray() << QString::number(computeThreads());
    QTest::newRow("given") << QByteArray("1") << QStringLiteral("1");
}

void LlamaServerManagerTest::serverComputesOnTheEnginesShare()
{
    QFETCH(QByteArray, inherited);
    QFETCH(QString, threads);
    const QByteArray saved = qgetenv("LLAMA_ARG_THREADS");
    const bool wasSet = qEnvironmentVariableIsSet("LLAMA_ARG_THREADS");
    if (inherited.isNull()) qunsetenv("LLAMA_ARG_THREADS");
    else qputenv("LLAMA_ARG_THREADS", inherited);
    const QString threadsFile = m_dir.filePath(QStringLiteral("threads"));
    qputenv("FAKE_LLAMA_THREADS", threadsFile.toUtf8());
    LlamaServerManager manager(config(QStringLiteral("healthy")));
    const auto started = start(manager, QStringLiteral("m.gguf"));
    remember(manager);
    if (wasSet) qputenv("LLAMA_ARG_THREADS", saved);
    else qunsetenv("LLAMA_ARG_THREADS");
    QVERIFY(started);
    QFile written(threadsFile);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(written.readAll()), threads);
    manager.stop();
}

// The crash helper: start a server, print its PID, and die at once without destructors.
static int crashHelper(int port)
{
    LlamaServerManager::Config c;
    c.executable = QStringLiteral(FAKE_LLAMA_SERVER);
    c.firstPort = port;
    c.healthInterval = 50ms;
    LlamaServerManager manager(c);
    auto task = manager.start(QStringLiteral("m.gguf"));
    if (!QCoro::waitFor(std::move(task))) return 3;
    std::printf("%lld\n", static_cast<long long>(manager.processId()));
    std::fflush(stdout);
    std::abort();
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("LLAMA_MANAGER_CRASH_HELPER"))
        return crashHelper(qEnvironmentVariableIntValue("LLAMA_MANAGER_CRASH_HELPER"));
    LlamaServerManagerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LlamaServerManagerTest.moc"
