/*
 * Opens a terminal emulator on a small shell script and reads back what was typed or pasted into
 * it. The script and the terminal share two files in m_directory: "ready" tells start() that the
 * reader is set up, and "received" collects the bytes that received() returns. start() then finds
 * the window by its title and focuses it, which has to succeed before keys are sent.
 */
#include "TerminalProcess.h"
#include "TargetWindowProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

TerminalProcess::TerminalProcess(QString program)
    : m_program(std::move(program))
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
}

TerminalProcess::~TerminalProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool TerminalProcess::start()
{
    if (!m_directory.isValid()) return false;
    const QDir dir(m_directory.path());
    // raw: every byte reaches the program at once and unchanged (^V, escape sequences, CR).
    QFile script(dir.filePath(QStringLiteral("reader.sh")));
    if (!script.open(QIODevice::WriteOnly)) return false;
    // The order matters: "ready" appears only after stty has run, so start() does not go on while
    // the terminal still changes or echoes input.
    script.write(QStringLiteral("stty raw -echo\n: > '%1'\nexec cat > '%2'\n")
                     .arg(dir.filePath(QStringLiteral("ready")), dir.filePath(QStringLiteral("received")))
                     .toUtf8());
    script.close();

    // The process id and the temporary folder's name make the title unique, so the search below
    // cannot match another test's terminal.
    const QString title = QStringLiteral("parlanscribe-test-%1-%2")
                              .arg(QCoreApplication::applicationPid())
                              .arg(QFileInfo(m_directory.path()).fileName());
    QStringList arguments;
    if (m_program == QLatin1String("lxterminal")) arguments << QStringLiteral("--no-remote");  // a process of its own
    arguments << QStringLiteral("-T") << title << QStringLiteral("-e") << QStringLiteral("sh") << script.fileName();
    m_process.start(m_program, arguments);
    if (!m_process.waitForStarted(5000)) return false;

    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(dir.filePath(QStringLiteral("ready")))) {
        if (waited.elapsed() > 20000 || m_process.state() == QProcess::NotRunning) return false;
        // Keeps events running, through which m_process learns that the terminal has ended.
        QTest::qWait(20);
    }
    // No window manager runs on the test display: focus the terminal's window as one would.
    const ToolResult found = runTool(QStringLiteral("xdotool"),
                                     {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--name"), QStringLiteral("^%1$").arg(title)});
    // xdotool prints one window id per line and the first is taken; with no output value(0) gives
    // an empty string, refused below.
    const QString window = QString::fromLatin1(found.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0);
    if (found.exitCode != 0 || window.isEmpty()) return false;
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}).exitCode == 0;
}

QByteArray TerminalProcess::received() const
{
    QFile file(QDir(m_directory.path()).filePath(QStringLiteral("received")));
    // Opened afresh on each call, so it sees what cat has written since; before the file exists
    // the result is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TerminalProcess::waitForReceived(qsizetype size, int timeoutMs) const
{
    QElapsedTimer waited;
    waited.start();
    while (received().size() < size) {
        if (waited.elapsed() > timeoutMs) return false;
        QTest::qWait(20);
    }
    QTest::qWait(300);
    return true;
}
