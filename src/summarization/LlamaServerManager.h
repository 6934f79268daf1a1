#pragma once

#include "base/CancellationToken.h"
#include "base/Result.h"
#include "summarization/LlamaServerClient.h"
#include "summarization/LlamaServerError.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QProcess;

// Owns the local language-model server: llama-server run as a child process that serves one GGUF
// file over HTTP on a UNIX socket. start() finds the executable, launches the server with a fixed
// argument vector (never a shell) on a new socket in the user's private socket folder, forwards
// its error output to the log, waits until it answers healthy, and then watches it; stop() ends it.
//
// The server opens no network port: its socket lies in a folder only the user may enter (0700,
// checked to be ours, never through a link), so no other user's program can reach it or take its
// place, and each launch gets a socket name of its own. Each launch also gets a fresh random API
// key and names its model with a random alias, both in its environment (never on the command
// line, which any user can read); the server counts as started only once the socket lists that
// alias to our key. Requests go only to a child known to be alive: endpoint() is empty from the
// moment the child has exited, even before that end has been handled. It computes on
// computeThreads() threads (LLAMA_ARG_THREADS in its environment, unless ours already sets one).
//
// Every server this manager launched dies with the application: stop() and shutdown() end it, and
// the child asks the kernel for SIGTERM should this process die first (a crash included).
// Starts are serialised: a start waits for the one in flight. A start that fails or is cancelled
// after its launch ends the process it launched. The end of a replaced process never touches the
// state of the current one; the socket of an ended server is removed.
//
// Main thread only.
class LlamaServerManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(QString currentModelPath READ currentModelPath NOTIFY currentModelPathChanged)
public:
    struct Config {
        QString executable;  // empty: serverBinaryPath()
        std::chrono::milliseconds healthInterval{500};
        int healthAttempts = 120;  // 60 seconds of pauses
        std::chrono::milliseconds healthProbeTimeout{2'000};
        std::chrono::milliseconds monitorInterval{5'000};
        std::chrono::milliseconds monitorProbeTimeout{3'000};
        // A stopped server that ignores SIGTERM this long gets SIGKILL.
        std::chrono::milliseconds terminateGrace{5'000};
    };

    explicit LlamaServerManager(QObject* parent = nullptr);
    explicit LlamaServerManager(Config config, QObject* parent = nullptr);
    // Ends every server this manager launched and waits briefly for each.
    ~LlamaServerManager() override;

    // True only once a launched server has answered its health probe.
    bool isRunning() const { return m_isRunning; }
    // The model of the launched server; empty when none.
    const QString& currentModelPath() const { return m_currentModelPath; }
    // Where and how to reach the current healthy server.
    struct Endpoint {
        QString socketPath;
        QString apiKey;  // demanded of chat requests (a bearer token); secret, never logged
        quint64 launch = 0;  // tells one launch from the next
        friend bool operator==(const Endpoint&, const Endpoint&) = default;
    };
    // The healthy server's endpoint; none when there is none, or its process has exited (also
    // before this manager has handled that end). Ask again right before each request.
    std::optional<Endpoint> endpoint() const;
    // The socket of the most recently launched server; empty before the first launch.
    const QString& socketPath() const { return m_socketPath; }
    // The current server's process id; 0 when there is none or it has ended.
    qint64 processId() const;
    // The ids of every process of ours still alive, stopping ones included.
    QList<qint64> liveProcessIds() const;

    // Makes a healthy server run `modelPath`; returns at once when it already does.
    QCoro::Task<Result<void, LlamaServerError>> start(QString modelPath, CancellationToken cancel = {});

    // Sends SIGTERM to the current server (SIGKILL follows when it lingers) and clears the state.
    // Also ends a start in flight. Never fails.
    void stop();

    // On quit: stop(), then wait up to `grace` for every server of ours to end, killing those
    // that do not.
    void shutdown(std::chrono::milliseconds grace = std::chrono::milliseconds(3'000));

    // The executable: beside the application binary, then the install's libexec folder, then the
    // dependency prefix the program was built with, then PATH. Empty when there is none.
    static QString serverBinaryPath();

    // The longest socket path the client can connect to (sun_path less its terminating zero).
    static constexpr int kMaxSocketPathBytes = 107;

    // The ten arguments of the server's command line; a host ending in ".sock" makes the server
    // listen on that UNIX socket instead of a network port.
    static QStringList serverArguments(const QString& modelPath, const QString& socketPath);

signals:
    void isRunningChanged();
    void currentModelPathChanged();
    void processChanged();
    // A start finished, one way or another.
    void startSettled();

private:
    // A new socket path in ScratchFolder::socketFolder(), checked to fit the system's limit.
    Result<QString, LlamaServerError> newSocketPath() const;
    QCoro::Task<Result<void, LlamaServerError>> launchAndWait(QString modelPath, CancellationToken cancel);
    // The current process runs and has not exited, as far as the kernel knows now.
    bool childAlive() const;
    void setRunning(bool running);
    void setCurrentModelPath(const QString& path);
    void startHealthMonitor();
    void stopHealthMonitor();
    void handleTermination(QProcess* process, const QString& ending);
    void logServerOutput(QProcess* process);
    void terminate(QProcess* process);

    Config m_config;
    LlamaServerClient m_client;
    bool m_isRunning = false;
    QString m_currentModelPath;
    QString m_socketPath;
    QPointer<QProcess> m_process;
    QString m_apiKey;
    // Raised by every launch and stop, so a start in flight can tell it has been superseded.
    quint64 m_generation = 0;
    bool m_startInFlight = false;
    std::unique_ptr<CancellationSource> m_monitor;
};
