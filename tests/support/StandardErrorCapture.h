#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

// What this process writes to its standard error while one lives (the log lines, and what C
// libraries print there themselves); passed on to the real standard error when it ends.
class StandardErrorCapture final {
public:
    StandardErrorCapture() : m_saved(::dup(STDERR_FILENO))
    {
        std::fflush(stderr);
        if (m_file.open()) ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StandardErrorCapture()
    {
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        const QByteArray captured = text();
        std::fwrite(captured.constData(), 1, std::size_t(captured.size()), stderr);
    }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    QByteArray text() const
    {
        std::fflush(stderr);
        QFile read(m_file.fileName());
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    }

private:
    QTemporaryFile m_file;
    int m_saved;
};
