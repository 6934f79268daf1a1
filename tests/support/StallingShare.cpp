/*
 * Runs the share's server as a child process and steers it through its standard input and output,
 * one line each way. The constructor waits for the "mounted" line, and each command then waits for
 * its "ok", so commands and answers stay paired and a stall is in force when the call returns.
 * Closing the server's input is what ends it.
 */
#include "support/StallingShare.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kServerWait = 30000;

}  // namespace

bool StallingShare::available()
{
    if (::geteuid() != 0) return false;
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

StallingShare::StallingShare(const QString& mountPoint, const QString& backing)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The requests it holds stay allocated at its end on purpose.
    environment.insert(QStringLiteral("ASAN_OPTIONS"), environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    m_server.setProcessEnvironment(environment);
    m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server compares this process id with its parent's and quits if they differ, as when the
    // test has already died.
    m_server.start(QStringLiteral(STALLING_SHARE_SERVER), {mountPoint, backing, QString::number(::getpid())});
    if (!m_server.waitForStarted(kServerWait)) return;
    // Ends with a whole line, or when the server exits or stays silent for 30 seconds; the
    // comparison below then fails.
    while (!m_server.canReadLine() && m_server.waitForReadyRead(kServerWait)) {}
    m_mounted = m_server.readLine() == "mounted\n";
}

StallingShare::~StallingShare()
{
    if (m_server.state() == QProcess::NotRunning) return;
    // End of input makes the server release the waiting calls and unmount, which a kill would
    // skip, so that comes last.
    m_server.closeWriteChannel();
    if (!m_server.waitForFinished(kServerWait)) m_server.kill();
    m_server.waitForFinished(kServerWait);
}

bool StallingShare::tell(const QByteArray& command)
{
    if (!m_mounted || m_server.write(command + '\n') < 0 || !m_server.waitForBytesWritten(kServerWait)) return false;
    while (!m_server.canReadLine() && m_server.waitForReadyRead(kServerWait)) {}
    return m_server.readLine() == "ok\n";
}

namespace {

// The leading space separates the words: 200 ms for every call becomes "slow 200 all".
QByteArray scope(StallingShare::Calls calls)
{
    return calls == StallingShare::Calls::All ? QByteArrayLiteral(" all") : QByteArray();
}

}  // namespace

bool StallingShare::stall(Calls calls) { return tell("stall" + scope(calls)); }
bool StallingShare::slow(std::chrono::milliseconds perCall, Calls calls)
{
    return tell("slow " + QByteArray::number(qint64(perCall.count())) + scope(calls));
}
// The server reads the name as one word and compares it with a path's last part, so give a bare
// file name without spaces.
bool StallingShare::stallAllOnce(Moment moment, const QString& name)
{
    return tell(QByteArrayLiteral("stall all when ") + (moment == Moment::Opened ? "opened " : "closed ") + QFile::encodeName(name));
}
bool StallingShare::answer() { return tell("answer"); }
