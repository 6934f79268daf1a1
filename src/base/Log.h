#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

// Where log lines go. Each type declares its own category "com.parlanscribe.<Type>" with
// Q_LOGGING_CATEGORY; install() routes every Qt message to journald (category as a field) when
// its socket exists, and to stderr when there is no journal or stderr is a terminal.
namespace Log {

void install();

// Dictated text, clipboard contents, prompts and transcripts never reach the log in clear:
// journald keeps values readable by anyone in the user's group. Lines that carry such text log
// this instead ("<12 characters>").
QString redacted(const QString& text);

// Everything logged while a capture lives is also kept here, for tests. Thread-safe.
class Capture final {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    QStringList lines() const;                    // "category: message"
    bool contains(const QString& fragment) const; // any line containing fragment

    void append(const QString& line);

private:
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

}  // namespace Log
