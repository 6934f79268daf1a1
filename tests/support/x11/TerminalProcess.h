#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real terminal emulator (xterm, lxterminal …) in a process of its own, running a program that
// puts the terminal in raw mode and writes every byte it reads to a file: what a paste delivers
// arrives there exactly, control characters and escape sequences included.
class TerminalProcess final {
public:
    explicit TerminalProcess(QString program);
    ~TerminalProcess();  // ends the process
    TerminalProcess(const TerminalProcess&) = delete;
    TerminalProcess& operator=(const TerminalProcess&) = delete;

    // Starts it and waits until the reader runs and the terminal's window has the keyboard focus.
    bool start();
    // The bytes the program has read so far.
    QByteArray received() const;
    // Waits until at least size bytes have arrived; then waits a little longer, so that anything
    // sent after them (a stray control character) would be there too.
    bool waitForReceived(qsizetype size, int timeoutMs = 5000) const;
    QString program() const { return m_program; }

private:
    QString m_program;
    QTemporaryDir m_directory;
    QProcess m_process;
};
