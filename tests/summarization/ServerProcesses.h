#pragma once

#include <QFile>
#include <QList>
#include <QString>

#include <csignal>
#include <sys/wait.h>

// Whether a process id names a process that still runs (a zombie counts as ended).
inline bool isProcessAlive(qint64 pid)
{
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0) return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || close + 2 >= line.size() || line.at(close + 2) != 'Z';
}

// The ids of `pids` that still run.
inline QList<qint64> aliveOf(const QList<qint64>& pids)
{
    QList<qint64> alive;
    for (qint64 pid : pids)
        if (isProcessAlive(pid)) alive.append(pid);
    return alive;
}

// A child of this process has exited, all its threads, and waits to be collected: what its parent
// can see. Asked without the event loop, and without collecting it.
inline bool hasExited(qint64 pid)
{
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT | __WALL) == 0 && info.si_pid == pid;
}
