#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Runs the test target window (TargetWindow.cpp) and follows what it reports. Waiting spins the
// event loop, so this process keeps serving its own clipboard meanwhile.
class TargetWindowProcess final {
public:
    explicit TargetWindowProcess(QStringList arguments = {});
    ~TargetWindowProcess();  // ends the process
    TargetWindowProcess(const TargetWindowProcess&) = delete;
    TargetWindowProcess& operator=(const TargetWindowProcess&) = delete;

    // Starts it and waits until its line edit has the keyboard focus.
    bool start();
    // Waits for a reported line that starts with prefix, counting from the first line not yet
    // consumed by an earlier wait; gives its remainder.
    std::optional<QString> waitFor(const QString& prefix, int timeoutMs = 5000);
    // Every KEY line so far.
    QStringList keys() const;
    // The line edit's text as last reported, and when (CLOCK_MONOTONIC, µs).
    QString text() const { return m_text; }
    qint64 processId() const { return m_process.processId(); }
    qint64 textTime() const { return m_textTime; }

private:
    void readLines();

    QStringList m_arguments;
    QProcess m_process;
    QStringList m_lines;
    qsizetype m_consumed = 0;
    QString m_text;
    qint64 m_textTime = 0;
};

// Monotonic time as the target window reports it, in µs.
qint64 monotonicMicroseconds();

// The X server's current modifier state (ShiftMask, LockMask, ControlMask, Mod1Mask … bits), as
// a pointer query reports it; lit locks included.
std::uint16_t x11ModifierState();

// Takes the keyboard focus away from every window: focus follows the pointer, and the pointer
// rests on the bare desktop (the screen's top right corner). Keys reach no application, though a
// grab on the root window (the hotkey's) still sees them.
void focusTheEmptyDesktop();

// Runs a command line tool (xdotool, xclip) to its end while the event loop keeps running.
struct ToolResult {
    int exitCode = -1;
    QByteArray output;
};
ToolResult runTool(const QString& program, const QStringList& arguments, const QByteArray& input = {});
