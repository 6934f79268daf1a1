#pragma once

#include "base/FileDescriptor.h"
#include "platform/instance/InstanceLockFile.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>
#include <utility>

class QLocalServer;

// One running copy per user: an exclusive lock on a file decides which start is the running
// instance; a later start finds the lock held, asks the running one through a local socket to
// come forward, and ends before it touches any file. The kernel drops the lock when the process
// ends, however it ends. Main thread only, but for lockFile().
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,    // this process holds the lock and listens for later starts
        Secondary,  // another process holds it
        Unguarded,  // the lock file could not be had (read-only folder, …): runs unguarded
    };

    // `lockPath` is created when missing; anything but a lock provably the user's own in its place
    // (a FIFO, a link, a folder, another user's file, a file with a second name) that no running
    // copy holds is moved aside as "<lock>.invalid-<UTC time>" and a new lock made
    // (InstanceLockFile). The socket lives in $XDG_RUNTIME_DIR (else the
    // temporary folder) under a name made from the lock path, so separate data folders never meet;
    // the lock file names the holder's process and socket, so a later start in another session
    // (another runtime folder) can tell. A connection that does not ask within kIdleTimeout is
    // closed.
    static constexpr std::chrono::milliseconds kIdleTimeout{2000};
    // When the socket closes under the instance (an accept failed for want of descriptors), it
    // listens again after this pause, and again until that succeeds.
    static constexpr std::chrono::milliseconds kRelistenDelay{1000};

    explicit SingleInstance(QString lockPath, QObject* parent = nullptr);
    ~SingleInstance() override;  // releases the lock

    // Takes the lock, then listens for later starts when it holds it (Primary). Main thread.
    Role acquire();
    // acquire()'s part on the lock file, which is in the data folder and may never answer: it
    // touches nothing of the main thread's, so it may run on another thread first, and acquire()
    // then only listens. Once only.
    Role lockFile();

    enum class Activation {
        Activated,     // the running instance was asked to come forward
        OtherSession,  // it runs in another session (its socket is under another runtime folder)
        OtherUser,     // it runs as another user (as root, say), holding a lock file of that user's
        NoAnswer,      // it could not be reached within the time (still starting up, or hung)
    };
    // Secondary: asks the running instance to come forward.
    Activation activateRunning(std::chrono::milliseconds timeout);

    QString socketPath() const { return m_socketPath; }
    // Primary: hands the lock's descriptor over, and the lock with it, which holds until that is
    // closed; later starts are no longer answered. The lock file is in the data folder, where a
    // close waits for the file system: the quit closes it on a thread it never waits for.
    FileDescriptor takeLock();
    // After acquire(), for telling the user: the name the lock's stand-in was kept under and why it
    // was set aside, and why this run is unguarded (empty when it is not).
    std::optional<QString> keptAsideAs() const { return m_keptAsideAs; }
    InstanceLockFile::Aside keptAsideBecause() const { return m_keptAsideBecause; }
    QString unguardedReason() const { return m_unguardedReason; }

signals:
    // Primary: a later start asked this instance to come forward.
    void activationRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Role openAndLock();
    QString holderSocketPath() const;
    bool lockIsAnotherUsers() const;
    void listen();
    void stopListening();
    void acceptConnections();

    QString m_lockPath;
    QString m_socketPath;
    int m_lockFd = -1;
    std::optional<Role> m_role;
    std::optional<QString> m_keptAsideAs;
    InstanceLockFile::Aside m_keptAsideBecause = InstanceLockFile::Aside::NotAFile;
    bool m_heldByAnotherUser = false;
    QString m_unguardedReason;
    QLocalServer* m_server = nullptr;
    QTimer m_relistenTimer;
    bool m_listening = false;
    bool m_relistening = false;  // since the socket closed under it, until it listens again
};
