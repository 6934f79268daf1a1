#pragma once

#include <QProcess>
#include <QString>

#include <chrono>

// A folder standing in for a network share: a FUSE mount, served by a process of its own, that
// passes every call through to a real folder until told to stall. Then no call that changes the
// share (create, write, flush, fsync, rename, unlink, mkdir, chmod, …) answers until it is told to
// answer again; reads still answer, unless every call is told to stall (look-ups, stat, access,
// listings, reads and all: attributes are asked of the share each time), as on a share that died. A close waits for its flush, so a close of a file opened there stalls
// too, as on a share that stopped answering. The end answers what waits and unmounts.
class StallingShare final {
public:
    // Whether this machine lets a test mount one (root, and a working /dev/fuse).
    static bool available();

    // Mounts `backing` (an existing folder) at `mountPoint` (an empty folder); check mounted().
    StallingShare(const QString& mountPoint, const QString& backing);
    ~StallingShare();
    StallingShare(const StallingShare&) = delete;
    StallingShare& operator=(const StallingShare&) = delete;

    bool mounted() const { return m_mounted; }

    enum class Calls {
        Changes,  // those that change the share
        All,      // every one, look-ups and reads included
    };
    enum class Moment { Opened, Closed };
    // Each returns once the server has it in force.
    bool stall(Calls calls = Calls::Changes);
    bool slow(std::chrono::milliseconds perCall, Calls calls = Calls::Changes);
    // Every call stalls from the moment a file named `name` has been opened (closed) through the
    // share on; that open (close) itself answers. For a share that dies at a given step of its
    // user.
    bool stallAllOnce(Moment moment, const QString& name);
    bool answer();

private:
    bool tell(const QByteArray& command);

    QProcess m_server;
    bool m_mounted = false;
};
