// The server manager on a stand-in executable that misbehaves on purpose: the command line, the
// private socket, health waits, exits, stops, serialised starts and cancellation. After every
// test no process of ours runs (checked by PID).
#include "ScriptedLlamaServer.h"
#include "ServerProcesses.h"
#include "base/ComputeThreads.h"
#include "base/L10n.h"
#include "base/Log.h"
#include "summarization/LlamaServerManager.h"

#include <QCoroTask>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

class LlamaServerManagerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { L10n::install(QLocale(QLocale::English)); }
    void init();
    void cleanup();
    void launchesWithTheTenArgumentsOnAPrivateSocket();
    void missingExecutableChangesNothing();
    void socketFolder_data();
    void socketFolder();
    void exitDuringStartIsALaunchFailure_data();
    void exitDuringStartIsALaunchFailure();
    void neverHealthyTimesOutAndEndsTheProcess();
    void aServerWithoutOurAliasIsNeverTakenForTheChild_data();
    void aServerWithoutOurAliasIsNeverTakenForTheChild();
    void deadChildIsNeverTalkedToAgain();
    void reusesTheRunningServerAndReplacesItForAnotherModel();
    void stopLogsOnlyWhenAProcessRuns();
    void serverStartsWithTerminationUnblocked();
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
};

LlamaServerManager::Config LlamaServerManagerTest::config(const QString& mode, int attempts)
{
    setMode(mode);
    LlamaServerManager::Config c;
    c.executable = QStringLiteral(FAKE_LLAMA_SERVER);
    c.healthInterval = 50ms;
    c.healthAttempts = attempts;
    c.monitorInterval = 100ms;
    c.terminateGrace = 2s;
    return c;
}

void LlamaServerManagerTest::init()
{
    m_pids.clear();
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

void LlamaServerManagerTest::launchesWithTheTenArgumentsOnAPrivateSocket()
{
    Log::Capture log;
    const QString argsFile = m_dir.filePath(QStringLiteral("args"));
    qputenv("FAKE_LLAMA_ARGS", argsFile.toUtf8());
    LlamaServerManager manager(config(QStringLiteral("healthy")));
    QVERIFY(start(manager, QStringLiteral("/models/a b.gguf")));
    remember(manager);
    QVERIFY(manager.isRunning());
    QCOMPARE(manager.currentModelPath(), QStringLiteral("/models/a b.gguf"));
    const QString socket = manager.socketPath();
    QCOMPARE(manager.endpoint()->socketPath, socket);
    QFile file(argsFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(args, LlamaServerManager::serverArguments(QStringLiteral("/models/a b.gguf"), socket));
    QCOMPARE(args, (QStringList{"-m", "/models/a b.gguf", "--host", socket, "-ngl", "99", "--ctx-size", "4096",
                                "--parallel", "1"}));
    // The server's host is a socket in the runtime folder's private folder of ours.
    const QString folder = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR")) + QStringLiteral("/parlanscribe");
    QCOMPARE(QFileInfo(socket).absolutePath(), folder);
    QVERIFY(socket.endsWith(QStringLiteral(".sock")));
    struct stat info {};
    QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    QVERIFY(S_ISDIR(info.st_mode));
    QCOMPARE(info.st_mode & 0777, 0700u);
    QVERIFY(log.contains(QStringLiteral("llama-server launched on socket %1, pid: %2, model: /models/a b.gguf")
                             .arg(QFileInfo(socket).fileName()).arg(manager.processId())));
    QVERIFY(log.contains(QStringLiteral("llama-server is healthy")));
    // Error output is drained and logged, trimmed.
    QTRY_VERIFY(log.contains(QStringLiteral("llama-server: loading model")));
    // The server's end takes its socket with it.
    manager.stop();
    QTRY_VERIFY(!QFileInfo::exists(socket));
}

void LlamaServerManagerTest::missingExecutableChangesNothing()
{
    LlamaServerManager::Config c = config(QStringLiteral("healthy"));
    c.executable = m_dir.filePath(QStringLiteral("no-such-server"));
    LlamaServerManager manager(c);
    const auto result = start(manager, QStringLiteral("m.gguf"));
    QVERIFY(!result);
    QCOMPARE(result.error().kind, LlamaServerError::Kind::BinaryNotFound);
    QVERIFY(manager.socketPath().isEmpty());
    QVERIFY(manager.liveProcessIds().isEmpty());
}

// Where the socket goes: a runtime folder's private folder of ours, closed to others when it was
// open; a folder that cannot be ours, or a path the system cannot take, is a clear error and no
// server starts.
void LlamaServerManagerTest::socketFolder_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("error");  // -1: it starts
    QTest::newRow("missing folder is made") << "missing" << -1;
    QTest::newRow("open folder is closed") << "open" << -1;
    QTest::newRow("folder is a link") << "link" << int(LlamaServerError::Kind::SocketFolderUnsafe);
    QTest::newRow("folder is a file") << "file" << int(LlamaServerError::Kind::SocketFolderUnsafe);
    QTest::newRow("path too long") << "long" << int(LlamaServerError::Kind::SocketPathTooLong);
}

void LlamaServerManagerTest::socketFolder()
{
    QFETCH(QString, setup);
    QFETCH(int, error);
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir runtime;
    QVERIFY(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QString folder = runtime.filePath(QStringLiteral("parlanscribe"));
    if (setup == QStringLiteral("open")) {
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    } else if (setup == QStringLiteral("link")) {
        QVERIFY(QFile::link(m_dir.path(), folder));
    } else if (setup == QStringLiteral("file")) {
        QFile plain(folder);
        QVERIFY(plain.open(QIODevice::WriteOnly));
    } else if (setup == QStringLiteral("long")) {
        folder = runtime.filePath(QString(100, QLatin1Char('d')));
        QVERIFY(QDir().mkpath(folder));
    }
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(setup == QStringLiteral("long") ? folder : runtime.path()));
    LlamaServerManager manager(config(QStringLiteral("healthy")));
    const auto result = start(manager, QStringLiteral("m.gguf"));
    remember(manager);
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    if (error < 0) {
        QVERIFY2(result, result ? "" : qPrintable(result.error().errorDescription()));
        QCOMPARE(QFileInfo(manager.socketPath()).absolutePath(), folder);
        QCOMPARE(int(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther)), 0);
        manager.shutdown();
        return;
    }
    QVERIFY(!result);
    QCOMPARE(int(result.error().kind), error);
    // The user is told where, in words of their own language.
    QVERIFY(result.error().errorDescription().contains(error == int(LlamaServerError::Kind::SocketPathTooLong)
                                                           ? folder : runtime.filePath(QStringLiteral("parlanscribe"))));
    QVERIFY(!result.error().errorDescription().contains(QStringLiteral("summarization.error")));
    QVERIFY(manager.liveProcessIds().isEmpty());
    // Nothing was done to what the link points at.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).filter(".sock"), QStringList());
}

void LlamaServerManagerTest::exitDuringStartIsALaunchFailure_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("held");  // the GUI thread is busy while the server starts and ends
    QTest::addColumn<QString>("told");
    const QString exited = QStringLiteral("Process exited with code 1");
    const QString crashed = QStringLiteral("Process ended by signal SIGSEGV");
    QTest::newRow("exit 1, seen running") << QStringLiteral("exit1") << false << exited;
    // As on a loaded machine: the start is taken up only once the server has ended.
    QTest::newRow("exit 1, ended before it was seen running") << QStringLiteral("exit1") << true << exited;
    QTest::newRow("crash, seen running") << QStringLiteral("segv") << false << crashed;
    QTest::newRow("crash, ended before it was seen running") << QStringLiteral("segv") << true << crashed;
}

void LlamaServerManagerTest::exitDuringStartIsALaunchFailure()
{
    QFETCH(QString, mode);
    QFETCH(bool, held);
    QFETCH(QString, told);
    Log::Capture log;
    LlamaServerManager manager(config(mode));
    auto task = manager.start(QStringLiteral("m.gguf"));
    if (held) QThread::sleep(1);
    const auto result = QCoro::waitFor(std::move(task));
    QVERIFY(!result);
    QCOMPARE(result.error().kind, LlamaServerError::Kind::LaunchFailed);
    QCOMPARE(result.error().message, told);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("llama-server ended: ") + told), 5'000);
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

// A server at the child's socket that does not list the child's secret alias to its key (here the
// child stays up without listening, and another server takes its socket) is never taken for it.
void LlamaServerManagerTest::aServerWithoutOurAliasIsNeverTakenForTheChild_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("models");
    QTest::newRow("no model list") << 404 << QByteArray();
    QTest::newRow("another server's model list")
        << 200 << QByteArray(R"({"object":"list","data":[{"id":"model.gguf","aliases":["model.gguf"]}]})");
}

void LlamaServerManagerTest::aServerWithoutOurAliasIsNeverTakenForTheChild()
{
    QFETCH(int, status);
    QFETCH(QByteArray, models);
    Log::Capture log;
    LlamaServerManager manager(config(QStringLiteral("no-listen"), 10));
    std::unique_ptr<ScriptedLlamaServer> stranger;
    connect(&manager, &LlamaServerManager::processChanged, this, [&] {
        remember(manager);
        if (stranger || manager.socketPath().isEmpty()) return;
        try {  // a throw must not cross the signal; the missing stranger fails the test
            stranger = std::make_unique<ScriptedLlamaServer>(manager.socketPath().toStdString());
            stranger->setModelsAnswer(status, models.toStdString());
        } catch (const std::exception&) {
        }
    });
    const auto result = start(manager, QStringLiteral("m.gguf"));
    QVERIFY(stranger);
    QVERIFY(stranger->healthRequestCount() > 0);
    QVERIFY(!result);
    QCOMPARE(result.error().kind, LlamaServerError::Kind::LaunchFailed);
    QCOMPARE(result.error().message, QStringLiteral("The server on the socket is not our llama-server"));
    QVERIFY(!manager.isRunning());
    QVERIFY(!manager.endpoint());
    QCOMPARE(log.lines().filter(QStringLiteral("does not prove it is our llama-server")).size(), 1);
}

// The child dies (SIGKILL, as the OOM killer sends it) and another server sits at its socket
// before this process has even handled the end: nothing is sent there, and the next start
// launches a new server on a new socket.
void LlamaServerManagerTest::deadChildIsNeverTalkedToAgain()
{
    LlamaServerManager manager(config(QStringLiteral("healthy")));
    QVERIFY(start(manager, QStringLiteral("a.gguf")));
    const qint64 first = manager.processId();
    m_pids << first;
    const QString socket = manager.socketPath();
    QVERIFY(manager.endpoint());

    QCOMPARE(::kill(static_cast<pid_t>(first), SIGKILL), 0);
    // Without a turn of the event loop: the manager has not handled the end yet.
    QDeadlineTimer dead(5s);
    while (!hasExited(first) && !dead.hasExpired()) QThread::msleep(1);
    QVERIFY(hasExited(first));
    QVERIFY(::unlink(QFile::encodeName(socket).constData()) == 0);
    ScriptedLlamaServer impostor(socket.toStdString());
    impostor.setModelsAnswer(200, R"({"data":[]})");
    QVERIFY(!manager.endpoint());

    QVERIFY(start(manager, QStringLiteral("a.gguf")));
    remember(manager);
    QVERIFY(manager.processId() != first);
    QVERIFY(manager.socketPath() != socket);
    QCOMPARE(manager.endpoint()->socketPath, manager.socketPath());
    QTest::qWait(300);  // monitor probes go to the new server only
    QCOMPARE(impostor.healthRequestCount(), 0);
    QCOMPARE(impostor.chatRequestCount(), 0);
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
    manager.shutdown();
    QVERIFY(manager.liveProcessIds().isEmpty());
}

void LlamaServerManagerTest::stopLogsOnlyWhenAProcessRuns()
{
    Log::Capture log;
    LlamaServerManager manager(config(QStringLiteral("healthy")));
    manager.stop();
    QVERIFY(!log.contains(QStringLiteral("llama-server terminated")));
    QVERIFY(start(manager, QStringLiteral("a.gguf")));
    remember(manager);
    manager.stop();
    QVERIFY(log.contains(QStringLiteral("llama-server terminated")));
    QVERIFY(!manager.isRunning());
    QVERIFY(manager.currentModelPath().isEmpty());
    QVERIFY(!manager.endpoint());
}

// The application blocks SIGTERM and SIGINT in every thread (ProcessSignals), and QProcess hands
// a child the starting thread's mask: the server must start with them unblocked, or it would
// ignore its termination until the SIGKILL after the grace.
void LlamaServerManagerTest::serverStartsWithTerminationUnblocked()
{
    Log::Capture log;
    sigset_t termination;
    sigemptyset(&termination);
    sigaddset(&termination, SIGTERM);
    sigaddset(&termination, SIGINT);
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &termination, &previous);
    LlamaServerManager manager(config(QStringLiteral("healthy")));
    const bool started = bool(start(manager, QStringLiteral("a.gguf")));
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    QVERIFY(started);
    remember(manager);
    const qint64 pid = manager.processId();
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    QVERIFY(status.open(QIODevice::ReadOnly));
    const QByteArray text = status.readAll();
    for (const QByteArray& field : {QByteArrayLiteral("SigBlk:"), QByteArrayLiteral("SigIgn:")}) {
        const qsizetype at = text.indexOf(field);
        QVERIFY(at >= 0);
        const quint64 mask = text.mid(at + field.size(), 18).trimmed().toULongLong(nullptr, 16);
        const quint64 ours = (quint64(1) << (SIGTERM - 1)) | (quint64(1) << (SIGINT - 1));
        QVERIFY2((mask & ours) == 0, field + text.mid(at + field.size(), 18).trimmed());
    }
    manager.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!isProcessAlive(pid), 5'000);
    QVERIFY(!log.contains(QStringLiteral("ignored SIGTERM")));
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
    env.insert(QStringLiteral("LLAMA_MANAGER_CRASH_HELPER"), QStringLiteral("1"));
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
static int crashHelper()
{
    LlamaServerManager::Config c;
    c.executable = QStringLiteral(FAKE_LLAMA_SERVER);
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
        return crashHelper();
    LlamaServerManagerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "LlamaServerManagerTest.moc"
