/*
 * Starts a helper program, collects the lines it prints and lets a test wait for them; the free
 * functions below run command line tools and ask the X server things over short-lived connections
 * of their own. Output goes from the process's signal through readLines() into m_lines, and
 * waitFor() moves m_consumed forward along that list, while lines() searches it from the top.
 * start() has to come first, as it launches the program and uses up the lines as far as READY. The
 * waits run nested event loops, so other events of the test are handled meanwhile.
 */
#include "TargetWindowProcess.h"
#include "X11TestMain.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <xcb/xcb.h>

#include <cstdlib>
#include <ctime>
#include <optional>

TargetWindowProcess::TargetWindowProcess(QStringList arguments, Program program)
    : m_arguments(std::move(arguments)), m_program(program)
{
    // Connected before waitFor() adds its own slot to the same signal: slots run in connection
    // order, so m_lines is filled by the time a wait looks at it.
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readLines(); });
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

TargetWindowProcess::~TargetWindowProcess()
{
    // m_lines and m_text are destroyed before m_process, so no signal may reach readLines() from
    // here on.
    m_process.disconnect();
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool TargetWindowProcess::start()
{
    // Indexed by the value of Program, so both orders must agree: GtkField is 2 and picks the
    // third path.
    static const QString programs[] = {
        QStringLiteral(PARLANSCRIBE_TARGET_WINDOW), QStringLiteral(PARLANSCRIBE_PASTE_WINDOW),
        QStringLiteral(PARLANSCRIBE_GTK_FIELD), QStringLiteral(PARLANSCRIBE_CLIPBOARD_READER),
    };
    m_process.start(programs[int(m_program)], m_arguments);
    // A Qt process showing its window takes seconds on a loaded machine.
    if (!m_process.waitForStarted(30000)) return false;
    // This uses up earlier lines too: OWNED is printed before READY, so afterwards lines() finds
    // it but waitFor() does not.
    return waitFor(QStringLiteral("READY"), 60000).has_value();
}

std::optional<QString> TargetWindowProcess::waitFor(const QString& prefix, int timeoutMs)
{
    std::optional<QString> found;
    // Lines that do not match are consumed as well: waiting for "TEXT " steps over a "KEY A"
    // before it for good.
    auto take = [&] {
        while (!found && m_consumed < m_lines.size()) {
            const QString& line = m_lines.at(m_consumed++);
            if (line.startsWith(prefix)) found = line.mid(prefix.size()).trimmed();
        }
        return found.has_value();
    };
    if (take() || m_process.state() == QProcess::NotRunning) return found;
    // A real event loop, not polling: this process answers clipboard requests at once, as the
    // application would, and the latencies measured through it stay honest.
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &loop, [&] { if (take()) loop.quit(); });
    QObject::connect(&m_process, &QProcess::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // Picks up lines stored by the time the process ended or the time ran out; it does nothing
    // once a match is found.
    take();
    return found;
}

QStringList TargetWindowProcess::lines(const QString& prefix) const
{
    QStringList found;
    for (const QString& line : m_lines)
        if (line.startsWith(prefix)) found.append(line.mid(prefix.size()));
    return found;
}

void TargetWindowProcess::readLines()
{
    // An unfinished line stays in the process's buffer until its newline arrives.
    while (m_process.canReadLine()) {
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        if (line.startsWith(QLatin1String("TEXT "))) {
            // The text is percent-encoded and so has no blanks: "TEXT 1500 a%20b" gives 1500 and
            // "a b". For an empty edit the third part is missing, and value(2) gives an empty
            // text.
            const QStringList parts = line.split(QLatin1Char(' '));
            m_textTime = parts.value(1).toLongLong();
            m_text = QUrl::fromPercentEncoding(parts.value(2).toLatin1());
        }
        m_lines.append(line);
    }
}

qint64 monotonicMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

ToolResult runTool(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    QProcess process;
    // Not forwarded: xclip -i leaves a child serving the selection, and a child holding the test's
    // own stderr would keep the test runner waiting after the test has ended.
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) return {};
    if (!input.isNull()) process.write(input);
    // Ends the tool's standard input, without which a tool reading to the end of it would not
    // finish.
    process.closeWriteChannel();
    // Not waitForFinished: the tool may be reading this process's clipboard, which only the
    // running event loop serves.
    if (process.state() != QProcess::NotRunning) {
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput()};
}

std::uint16_t x11ModifierState()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    std::uint16_t state = 0;
    if (!xcb_connection_has_error(connection)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        if (auto* reply = xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr)) {
            // The low eight bits are the modifiers, the higher ones mouse buttons: 0x104, Control
            // with button 1 held, gives 0x04.
            state = reply->mask & 0xff;
            std::free(reply);
        }
    }
    xcb_disconnect(connection);
    return state;
}

void focusTheEmptyDesktop()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(connection)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_warp_pointer(connection, XCB_NONE, screen->root, 0, 0, 0, 0, screen->width_in_pixels - 1, 0);
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
        // Requests are buffered. Waiting for this reply makes sure the server has handled the two
        // before it when the function returns.
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    xcb_disconnect(connection);
}

bool waitForX11Display(int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (true) {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        const bool connected = !xcb_connection_has_error(connection);
        // A failed connection is an object too and has to be released in the same way.
        xcb_disconnect(connection);
        if (connected) return true;
        if (waited.elapsed() > timeoutMs) return false;
        QThread::msleep(20);
    }
}
