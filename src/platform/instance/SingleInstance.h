#pragma once

#include <QObject>
#include <QString>

#include <chrono>

class QLocalServer;

// One running copy per user: an exclusive lock on a file decides which start is the running
// instance; a later start finds the lock held, asks the running one through a local socket to
// come forward, and ends before it touches any file. The kernel drops the lock when the process
// ends, however it ends. Main thread only.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,    // this process holds the lock and listens for later starts
        Secondary,  // another process holds it
        Unguarded,  // the lock file could not be opened (read-only folder, …): runs unguarded
    };

    // `lockPath` is created when missing. The socket lives in $XDG_RUNTIME_DIR (else the
    // temporary folder) under a name made from the lock path, so separate data folders never meet.
    explicit SingleInstance(QString lockPath, QObject* parent = nullptr);
    ~SingleInstance() override;  // releases the lock

    Role acquire();
    // Secondary: asks the running instance to come forward. False when it could not be reached
    // within `timeout` (it may still be starting up, or hang).
    bool activateRunning(std::chrono::milliseconds timeout);

    QString socketPath() const { return m_socketPath; }

signals:
    // Primary: a later start asked this instance to come forward.
    void activationRequested();

private:
    void listen();
    void acceptConnections();

    QString m_lockPath;
    QString m_socketPath;
    int m_lockFd = -1;
    QLocalServer* m_server = nullptr;
};
