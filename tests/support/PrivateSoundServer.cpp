#include "PrivateSoundServer.h"

#include <QFile>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace {

constexpr int kAnswerWaitMs = 30000;  // a loaded machine starts a server in well under a second

}  // namespace

PrivateSoundServer::PrivateSoundServer()
{
    if (!m_dir.isValid()) return;
    m_serverAddress.emplace("PULSE_SERVER", ("unix:" + m_dir.filePath(QStringLiteral("native"))).toLocal8Bit());
    m_microphone.emplace("PARLANSCRIBE_TEST_MIC_FIFO", m_dir.filePath(QStringLiteral("mic.fifo")).toLocal8Bit());
    m_running = launch(Microphone::Back);
}

bool PrivateSoundServer::launch(Microphone microphone)
{
    const QString socket = m_dir.filePath(QStringLiteral("native"));
    const QString fifo = m_dir.filePath(QStringLiteral("mic.fifo"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("PULSE_SERVER"));
    // The shared server holds its name on the session bus; a second one that asks for it ends.
    // Without a bus address libdbus starts one per X display (dbus-x11), where two tests' servers
    // would meet again: no display either.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.filePath(QStringLiteral("runtime")));
    m_server.setProcessEnvironment(environment);
    // Not left behind by a test that crashes.
    m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.setStandardOutputFile(m_dir.filePath(QStringLiteral("server.log")), QIODevice::Append);
    m_server.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                    QStringLiteral("--disallow-exit=no"), QStringLiteral("-L"),
                    QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") + socket, QStringLiteral("-L"),
                    QStringLiteral("module-pipe-source source_name=test_mic file=%1 format=float32le rate=16000 channels=1").arg(fifo),
                    QStringLiteral("-L"), QStringLiteral("module-null-sink sink_name=test_speaker"), QStringLiteral("-L"),
                    QStringLiteral("module-always-sink")});
    if (!m_server.waitForStarted(kAnswerWaitMs)) return false;
    bool answers = false;
    for (int waited = 0; waited < kAnswerWaitMs && !answers; waited += 50) {
        answers = pactl({QStringLiteral("info")});
        if (!answers) QThread::msleep(50);
    }
    // The null speaker's monitor is a source too: the FIFO is the microphone.
    return answers
           && (microphone == Microphone::Missing || pactl({QStringLiteral("set-default-source"), QStringLiteral("test_mic")}))
           && pactl({QStringLiteral("set-default-sink"), QStringLiteral("test_speaker")});
}

PrivateSoundServer::~PrivateSoundServer()
{
    if (m_server.state() != QProcess::NotRunning) {
        resume();
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) m_server.kill();
        m_server.waitForFinished(5000);
    }
}

QString PrivateSoundServer::log() const
{
    QFile file(m_dir.filePath(QStringLiteral("server.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

bool PrivateSoundServer::stall()
{
    return m_server.processId() > 0 && ::kill(pid_t(m_server.processId()), SIGSTOP) == 0;
}

bool PrivateSoundServer::resume()
{
    return m_server.processId() > 0 && ::kill(pid_t(m_server.processId()), SIGCONT) == 0;
}

bool PrivateSoundServer::kill()
{
    if (m_server.processId() <= 0 || ::kill(pid_t(m_server.processId()), SIGKILL) != 0) return false;
    m_running = false;
    return m_server.waitForFinished(kAnswerWaitMs);
}

bool PrivateSoundServer::startAgain(Microphone microphone)
{
    // A killed server leaves its FIFO behind, where the pipe source makes its own.
    if (microphone == Microphone::Back) QFile::remove(m_dir.filePath(QStringLiteral("mic.fifo")));
    m_running = launch(microphone);
    return m_running;
}

int PrivateSoundServer::recordingStreams() const
{
    return streams(QStringLiteral("source-outputs"));
}

int PrivateSoundServer::playbackStreams() const
{
    return streams(QStringLiteral("sink-inputs"));
}

int PrivateSoundServer::streams(const QString& kind) const
{
    QByteArray output;
    if (!pactl({QStringLiteral("list"), QStringLiteral("short"), kind}, &output)) return -1;
    return int(output.trimmed().isEmpty() ? 0 : output.trimmed().count('\n') + 1);
}

bool PrivateSoundServer::pactl(const QStringList& arguments, QByteArray* output) const
{
    QProcess tool;
    tool.start(QStringLiteral("pactl"), arguments);  // PULSE_SERVER names this server by now
    if (!tool.waitForFinished(kAnswerWaitMs)) {
        tool.kill();
        tool.waitForFinished();
        return false;
    }
    if (output) *output = tool.readAllStandardOutput();
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}
