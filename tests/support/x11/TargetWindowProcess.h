#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Runs one of the test's X11 programs and follows what it reports: the Qt target window
// (TargetWindow.cpp) unless another is named. Waiting spins the event loop, so this process keeps
// serving its own clipboard meanwhile.
class TargetWindowProcess final {
public:
    enum class Program {
        QtWindow,         // TargetWindow.cpp: a Qt line edit
        PasteWindow,      // PasteWindow.cpp: asks for a paste with the test's timing
        GtkField,         // GtkField.cpp: a GTK 3 entry
        ClipboardReader,  // ClipboardReader.cpp: no window; reads the clipboard as clipboard managers do
    };
    explicit TargetWindowProcess(QStringList arguments = {}, Program program = Program::QtWindow);
    ~TargetWindowProcess();  // ends the process
    TargetWindowProcess(const TargetWindowProcess&) = delete;
    TargetWindowProcess& operator=(const TargetWindowProcess&) = delete;

    // Starts it and waits until it reports READY: its field has the keyboard focus (a reader
    // watches).
    bool start();
    // Waits for a reported line that starts with prefix, counting from the first line not yet
    // consumed by an earlier wait; gives its remainder.
    std::optional<QString> waitFor(const QString& prefix, int timeoutMs = 5000);
    // Every KEY line so far.
    QStringList keys() const { return lines(QStringLiteral("KEY ")); }
    // The remainder of every line so far that starts with prefix.
    QStringList lines(const QString& prefix) const;
    // The line edit's text as last reported, and when (CLOCK_MONOTONIC, µs).
    QString text() const { return m_text; }
    qint64 processId() const { return m_process.processId(); }
    qint64 textTime() const { return m_textTime; }

private:
    void readLines();

    QStringList m_arguments;
    Program m_program;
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
