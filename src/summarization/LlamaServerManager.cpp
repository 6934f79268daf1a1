#include "summarization/LlamaServerManager.h"

#include "base/ComputeThreads.h"
#include "summarization/Wakeup.h"

#include "platform/process/ChildStart.h"
#include "platform/process/ScratchFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcLlamaServerManager, "com.parlanscribe.LlamaServerManager")

namespace {

const QString kServerName = QStringLiteral("llama-server");
// The socket path a process was launched with.
constexpr char kSocketProperty[] = "socketPath";

// The server leaves its socket behind when it ends; it lies in our private folder.
void removeSocket(QProcess* process)
{
    const QString path = process->property(kSocketProperty).toString();
    if (!path.isEmpty()) ::unlink(QFile::encodeName(path).constData());
}

// The server and whatever it started, which share its process group. Only while the process has
// not been reaped (QProcess reaps on this thread), so the group's id is still the server's.
void signalServer(QProcess* process, int signal)
{
    if (process->state() == QProcess::NotRunning) return;
    ChildStart::signalGroup(static_cast<pid_t>(process->processId()), signal);
}

LlamaServerError serverError(LlamaServerError::Kind kind, QString message = {})
{
    return LlamaServerError{kind, std::move(message)};
}

// `Words` random 32-bit words from the system's generator, in hex.
template <std::size_t Words>
QString newSecret()
{
    quint32 words[Words];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// How the child ended, as its log line and a failed start tell it: a server killed by a signal (a
// crash, the out-of-memory killer) is named by that signal, not by the number Qt reports for it.
QString endingOf(int exitCode, QProcess::ExitStatus status)
{
    if (status == QProcess::CrashExit)
        return QStringLiteral("Process ended by signal %1").arg(QString::fromStdString(ChildStart::signalName(exitCode)));
    return QStringLiteral("Process exited with code %1").arg(exitCode);
}

// Watches a running server until `cancel`: probes it every interval and logs what is wrong.
// It never changes the manager's state, restarts or stops the server.
QCoro::Task<> runHealthMonitor(QPointer<LlamaServerManager> self, LlamaServerClient* client, CancellationToken cancel,
                               std::chrono::milliseconds interval, std::chrono::milliseconds timeout)
{
    while (!cancel.isCancelled()) {
        auto pause = sleepFor(interval, cancel);
        if (!co_await std::move(pause) || !self) co_return;
        const std::optional<LlamaServerManager::Endpoint> endpoint = self->endpoint();
        if (!endpoint) co_return;  // ended; its end is handled by the manager
        auto probeTask = client->probeHealth(endpoint->socketPath, timeout, cancel);
        const HealthProbe probe = co_await std::move(probeTask);
        if (cancel.isCancelled() || !self) co_return;
        if (probe.httpStatus == 0)
            qCCritical(lcLlamaServerManager).noquote() << "llama-server health check error:" << probe.transportError;
        else if (!probe.isHealthy())
            qCCritical(lcLlamaServerManager).noquote() << "llama-server health check failed:" << probe.httpStatus;
    }
}

}  // namespace

LlamaServerManager::LlamaServerManager(QObject* parent) : LlamaServerManager(Config{}, parent) {}

LlamaServerManager::LlamaServerManager(Config config, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_client(lcLlamaServerManager())
{
}

LlamaServerManager::~LlamaServerManager()
{
    shutdown();
}

qint64 LlamaServerManager::processId() const
{
    return m_process && m_process->state() != QProcess::NotRunning ? m_process->processId() : 0;
}

QList<qint64> LlamaServerManager::liveProcessIds() const
{
    QList<qint64> ids;
    for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly))
        if (process->state() != QProcess::NotRunning) ids.append(process->processId());
    return ids;
}

QString LlamaServerManager::serverBinaryPath()
{
    QStringList candidates;
    if (QCoreApplication::instance()) {
        const QDir appDir(QCoreApplication::applicationDirPath());
        candidates << appDir.filePath(kServerName)
                   << appDir.filePath(QStringLiteral("../libexec/parlanscribe/") + kServerName);
    }
#ifdef PARLANSCRIBE_DEPS_PREFIX
    candidates << QStringLiteral(PARLANSCRIBE_DEPS_PREFIX "/bin/") + kServerName;
#endif
    for (const QString& candidate : candidates)
        if (isExecutableFile(candidate)) return QFileInfo(candidate).absoluteFilePath();
    return QStandardPaths::findExecutable(kServerName);
}

QStringList LlamaServerManager::serverArguments(const QString& modelPath, const QString& socketPath)
{
    return {QStringLiteral("-m"), modelPath, QStringLiteral("--host"), socketPath, QStringLiteral("-ngl"),
            QStringLiteral("99"), QStringLiteral("--ctx-size"), QStringLiteral("4096"), QStringLiteral("--parallel"),
            QStringLiteral("1")};
}

std::optional<LlamaServerManager::Endpoint> LlamaServerManager::endpoint() const
{
    if (!m_isRunning || !childAlive()) return std::nullopt;
    return Endpoint{m_socketPath, m_apiKey, m_generation};
}

bool LlamaServerManager::childAlive() const
{
    if (!m_process || m_process->state() != QProcess::Running) return false;
    // QProcess learns of the exit only when the event loop next runs; the kernel knows at once.
    // WNOWAIT leaves the exit for QProcess to collect.
    siginfo_t info{};
    const pid_t pid = static_cast<pid_t>(m_process->processId());
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT | __WALL) != 0) return false;
    return info.si_pid != pid;
}

Result<QString, LlamaServerError> LlamaServerManager::newSocketPath() const
{
    using Kind = LlamaServerError::Kind;
    const std::optional<std::filesystem::path> folder = ScratchFolder::socketFolder();
    if (!folder)
        return unexpected(serverError(Kind::SocketFolderUnsafe, QFile::decodeName(ScratchFolder::socketFolderPath().c_str())));
    const QString path = QDir(QFile::decodeName(folder->c_str())).filePath(QStringLiteral("llama-%1.sock").arg(newSecret<2>()));
    // Checked here, so the user learns why: the server would only exit, and our client cannot
    // connect to a path without room for the terminating zero.
    if (QFile::encodeName(path).size() > kMaxSocketPathBytes) return unexpected(serverError(Kind::SocketPathTooLong, path));
    return path;
}

QCoro::Task<Result<void, LlamaServerError>> LlamaServerManager::start(QString modelPath, CancellationToken cancel)
{
    QPointer self(this);
    while (m_startInFlight) {
        Wakeup wakeup;
        wakeup.wakeOn(this, &LlamaServerManager::startSettled);
        wakeup.wakeOn(this, &QObject::destroyed);
        wakeup.wakeOn(cancel);
        co_await wakeup.wait();
        if (!self || cancel.isCancelled()) co_return unexpected(serverError(LlamaServerError::Kind::Cancelled));
    }
    if (m_isRunning && m_currentModelPath == modelPath && childAlive()) co_return {};

    m_startInFlight = true;
    auto launch = launchAndWait(modelPath, cancel);
    auto result = co_await std::move(launch);
    if (self) {
        m_startInFlight = false;
        emit startSettled();
    }
    co_return result;
}

QCoro::Task<Result<void, LlamaServerError>> LlamaServerManager::launchAndWait(QString modelPath, CancellationToken cancel)
{
    using Kind = LlamaServerError::Kind;
    QPointer self(this);
    const auto failed = [](Kind kind, QString message = {}) { return unexpected(serverError(kind, std::move(message))); };
    if (m_isRunning) stop();

    const QString executable = m_config.executable.isEmpty() ? serverBinaryPath() : m_config.executable;
    if (executable.isEmpty() || !isExecutableFile(executable)) co_return failed(Kind::BinaryNotFound);
    Result<QString, LlamaServerError> socket = newSocketPath();
    if (!socket) co_return unexpected(std::move(socket).error());
    const QString socketPath = *socket;

    QPointer<QProcess> process = new QProcess(this);
    process->setProgram(executable);
    process->setArguments(serverArguments(modelPath, socketPath));
    process->setProperty(kSocketProperty, socketPath);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    const QString apiKey = newSecret<8>();
    // The name the server gives its model, which it lists only to holders of the key: the proof
    // that what answers on the socket is this child.
    const QString alias = newSecret<4>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LLAMA_API_KEY"), apiKey);
    environment.insert(QStringLiteral("LLAMA_ARG_ALIAS"), alias);
    // The server's own default is every core, where ggml's spinning workers collapse beside other
    // work; it gets the engines' share instead, unless the environment already says how many.
    if (!environment.contains(QStringLiteral("LLAMA_ARG_THREADS")))
        environment.insert(QStringLiteral("LLAMA_ARG_THREADS"), QString::number(computeThreads()));
    process->setProcessEnvironment(environment);
    const pid_t parent = ::getpid();
    process->setChildProcessModifier([parent] {
        // Between fork and exec. The server leads a group of its own, and the kernel sends it
        // SIGTERM when the thread that forked it (the main thread) ends, so a crash of the
        // application never leaves it behind; if the parent is already gone, end now.
        if (!ChildStart::prepareInChild(parent, SIGTERM)) ::_exit(127);
    });
    QProcess* raw = process;
    connect(raw, &QProcess::readyReadStandardError, this, [this, raw] { logServerOutput(raw); });
    // A server that ends at once (a bad model, say) may be gone before this task looks again, on a
    // loaded machine even before it has seen it run: its exit code still says how it ended.
    const auto ending = std::make_shared<std::optional<QString>>();
    connect(raw, &QProcess::finished, this, [this, raw, ending](int exitCode, QProcess::ExitStatus status) {
        *ending = endingOf(exitCode, status);
        handleTermination(raw, **ending);
    });

    process->start();
    {
        Wakeup wakeup;
        wakeup.wakeOn(raw, &QProcess::stateChanged);
        wakeup.wakeOn(raw, &QProcess::errorOccurred);
        while (process && process->state() == QProcess::Starting) co_await wakeup.wait();
    }
    if (!self) co_return failed(Kind::Cancelled);
    if (!process || process->state() != QProcess::Running) {
        const QString reason = *ending ? **ending
                               // Qt's own text would be in the desktop's language; this goes to the log too.
                               : process ? QStringLiteral("The process could not be started (%1)")
                                               .arg(QLatin1String(QMetaEnum::fromType<QProcess::ProcessError>().valueToKey(process->error())))
                                         : QStringLiteral("The process is gone");
        if (process) {
            process->disconnect(this);
            process->deleteLater();
        }
        co_return failed(Kind::LaunchFailed, reason);
    }

    if (m_process) {  // an ended server of ours, kept until now
        if (m_process->state() == QProcess::NotRunning) m_process->deleteLater();
        else terminate(m_process);
    }
    m_process = process;
    m_apiKey = apiKey;
    m_socketPath = socketPath;
    emit processChanged();
    setCurrentModelPath(modelPath);
    const quint64 generation = ++m_generation;
    qCInfo(lcLlamaServerManager).noquote() << QStringLiteral("llama-server launched on socket %1, pid: %2, model: %3")
                                                  .arg(QFileInfo(socketPath).fileName()).arg(process->processId()).arg(modelPath);

    // Ends this launch's server when the start does not succeed, unless something newer owns
    // the manager's state by now.
    auto abandon = [&]() {
        if (self && m_generation == generation) stop();
    };
    bool unidentified = false;
    for (int attempt = 1; attempt <= m_config.healthAttempts; ++attempt) {
        auto pause = sleepFor(m_config.healthInterval, cancel);
        const bool slept = co_await std::move(pause);
        if (!self || m_generation != generation) co_return failed(Kind::Cancelled);
        if (!slept) {
            abandon();
            co_return failed(Kind::Cancelled);
        }
        if (!process || process->state() == QProcess::NotRunning) {
            co_return failed(Kind::LaunchFailed, ending->value_or(QStringLiteral("Process exited")));
        }
        auto probeTask = m_client.probeHealth(socketPath, m_config.healthProbeTimeout, cancel);
        const HealthProbe probe = co_await std::move(probeTask);
        if (!self || m_generation != generation) co_return failed(Kind::Cancelled);
        if (cancel.isCancelled()) {
            abandon();
            co_return failed(Kind::Cancelled);
        }
        if (!probe.isHealthy()) continue;
        auto identify = m_client.fetchModelNames(socketPath, apiKey, m_config.healthProbeTimeout, cancel);
        const QStringList names = co_await std::move(identify);
        if (!self || m_generation != generation) co_return failed(Kind::Cancelled);
        if (cancel.isCancelled()) {
            abandon();
            co_return failed(Kind::Cancelled);
        }
        if (names.contains(alias)) {
            qCInfo(lcLlamaServerManager) << "llama-server is healthy";
            setRunning(true);
            startHealthMonitor();
            co_return {};
        }
        // Healthy, but it does not list our alias to our key: not yet ready to, or not our child.
        if (!unidentified)
            qCWarning(lcLlamaServerManager) << "The socket's server does not prove it is our llama-server; waiting";
        unidentified = true;
    }
    abandon();
    if (unidentified) co_return failed(Kind::LaunchFailed, QStringLiteral("The server on the socket is not our llama-server"));
    co_return failed(Kind::StartupTimeout);
}

void LlamaServerManager::stop()
{
    stopHealthMonitor();
    ++m_generation;
    if (m_process) {
        if (m_process->state() != QProcess::NotRunning) {
            terminate(m_process);
            qCInfo(lcLlamaServerManager) << "llama-server terminated";
        } else {
            m_process->deleteLater();
        }
        m_process = nullptr;
        emit processChanged();
    }
    setRunning(false);
    setCurrentModelPath(QString());
}

void LlamaServerManager::shutdown(std::chrono::milliseconds grace)
{
    stop();
    for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        if (process->state() == QProcess::NotRunning) continue;
        process->disconnect(this);
        if (!process->waitForFinished(static_cast<int>(grace.count()))) {
            signalServer(process, SIGKILL);
            process->waitForFinished(1'000);
        }
        removeSocket(process);
    }
}

void LlamaServerManager::terminate(QProcess* process)
{
    signalServer(process, SIGTERM);
    QTimer::singleShot(m_config.terminateGrace, process, [process] {
        if (process->state() != QProcess::NotRunning) {
            qCWarning(lcLlamaServerManager) << "llama-server ignored SIGTERM, killing it";
            signalServer(process, SIGKILL);
        }
    });
}

void LlamaServerManager::handleTermination(QProcess* process, const QString& ending)
{
    qCInfo(lcLlamaServerManager).noquote() << "llama-server ended:" << ending;
    logServerOutput(process);
    removeSocket(process);
    if (process != m_process) {
        // A replaced or stopped server: its end says nothing about the current one.
        process->deleteLater();
        return;
    }
    setRunning(false);
    setCurrentModelPath(QString());
    stopHealthMonitor();
}

void LlamaServerManager::logServerOutput(QProcess* process)
{
    const QByteArray bytes = process->readAllStandardError();
    if (bytes.isEmpty()) return;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError()) return;
    qCInfo(lcLlamaServerManager).noquote() << "llama-server:" << text.trimmed();
}

void LlamaServerManager::startHealthMonitor()
{
    stopHealthMonitor();
    m_monitor = std::make_unique<CancellationSource>();
    runHealthMonitor(QPointer(this), &m_client, m_monitor->token(), m_config.monitorInterval, m_config.monitorProbeTimeout);
}

void LlamaServerManager::stopHealthMonitor()
{
    if (!m_monitor) return;
    m_monitor->cancel();
    m_monitor.reset();
}

void LlamaServerManager::setRunning(bool running)
{
    if (m_isRunning == running) return;
    m_isRunning = running;
    emit isRunningChanged();
}

void LlamaServerManager::setCurrentModelPath(const QString& path)
{
    if (m_currentModelPath == path) return;
    m_currentModelPath = path;
    emit currentModelPathChanged();
}


