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
// file over HTTP on 127.0.0.1. start() finds the executable, picks a free port from 8847, launches
// the server with a fixed argument vector (never a shell), forwards its error output to the log,
// waits until it answers healthy, and then watches it; stop() ends it.
//
// The server listens on the loopback interface, which every local program and every web page in
// the user's browser can reach, and it allows any origin: each launch gets a fresh random API key
// (passed in its environment, never on the command line, which any user can read), and only our
// client knows it. Each launch also names its model with a random alias, likewise in the
// environment: the server counts as started only once the port lists that alias to our key, so a
// program that bound the port before our child (another user's, too) and answers the health probe
// never receives the user's text. It computes on computeThreads() threads (LLAMA_ARG_THREADS in
// its environment, unless ours already sets one).
//
// Every server this manager launched dies with the application: stop() and shutdown() end it, and
// the child asks the kernel for SIGTERM should this process die first (a crash included).
// Starts are serialised: a start waits for the one in flight. A start that fails or is cancelled
// after its launch ends the process it launched. The end of a replaced process never touches the
// state of the current one.
//
// Main thread only.
class LlamaServerManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(QString currentModelPath READ currentModelPath NOTIFY currentModelPathChanged)
    Q_PROPERTY(int port READ port NOTIFY portChanged)
public:
    static constexpr int kFirstPort = 8847;
    static constexpr int kPortCandidates = 11;  // 8847 to 8857

    struct Config {
        QString executable;  // empty: serverBinaryPath()
        int firstPort = LlamaServerManager::kFirstPort;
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
    // The port of the most recently launched server; never reset.
    int port() const { return m_port; }
    // The key the current server demands of chat requests (a bearer token); secret, never logged.
    const QString& apiKey() const { return m_apiKey; }
    // The current server's process id; 0 when there is none or it has ended.
    qint64 processId() const;
    // The ids of every process of ours still alive, stopping ones included.
    QList<qint64> liveProcessIds() const;

    // Makes a healthy server run `modelPath`; returns at once when it already does.
    QCoro::Task<Result<void, LlamaServerError>> start(QString modelPath, CancellationToken cancel = {});

    // Sends SIGTERM to the current server (SIGKILL follows when it lingers) and clears the state;
    // the port stays. Also ends a start in flight. Never fails.
    void stop();

    // On quit: stop(), then wait up to `grace` for every server of ours to end, killing those
    // that do not.
    void shutdown(std::chrono::milliseconds grace = std::chrono::milliseconds(3'000));

    // The executable: beside the application binary, then the install's libexec folder, then the
    // dependency prefix the program was built with, then PATH. Empty when there is none.
    static QString serverBinaryPath();

    // The first port from `first` to `first` + 10 that binds on 127.0.0.1 (with address reuse, as
    // the server binds) at the moment of the probe; none when all are taken.
    static std::optional<int> findAvailablePort(int first);

    // The twelve arguments of the server's command line.
    static QStringList serverArguments(const QString& modelPath, int port);

signals:
    void isRunningChanged();
    void currentModelPathChanged();
    void portChanged();
    void processChanged();
    // A start finished, one way or another.
    void startSettled();

private:
    // How one launch on one port ended; `portTaken` when the server could not bind it.
    struct Launch {
        Result<void, LlamaServerError> result;
        bool portTaken = false;
    };

    static std::optional<int> firstFreePort(int from, int last);
    static bool portIsFree(int port);
    QCoro::Task<Result<void, LlamaServerError>> launchAndWait(QString modelPath, CancellationToken cancel);
    QCoro::Task<Launch> launchOnPort(QString executable, QString modelPath, int port, CancellationToken cancel);
    void setRunning(bool running);
    void setCurrentModelPath(const QString& path);
    void setPort(int port);
    void startHealthMonitor();
    void stopHealthMonitor();
    void handleTermination(QProcess* process, int exitCode);
    void logServerOutput(QProcess* process);
    void terminate(QProcess* process);

    Config m_config;
    LlamaServerClient m_client;
    bool m_isRunning = false;
    QString m_currentModelPath;
    int m_port = kFirstPort;
    QPointer<QProcess> m_process;
    QString m_apiKey;
    // Raised by every launch and stop, so a start in flight can tell it has been superseded.
    quint64 m_generation = 0;
    bool m_startInFlight = false;
    std::unique_ptr<CancellationSource> m_monitor;
};
