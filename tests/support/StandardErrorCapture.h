#pragma once

#include <QByteArray>

#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>

// What this process writes to its standard error while one lives (the log lines, and what C
// libraries print there themselves), kept in memory (no file a test could count as left over);
// passed on to the real standard error when it ends.
class StandardErrorCapture final {
public:
    StandardErrorCapture() : m_saved(::dup(STDERR_FILENO)), m_memory(::memfd_create("stderr", MFD_CLOEXEC))
    {
        std::fflush(stderr);
        if (m_memory >= 0) ::dup2(m_memory, STDERR_FILENO);
    }
    ~StandardErrorCapture()
    {
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        const QByteArray captured = text();
        std::fwrite(captured.constData(), 1, std::size_t(captured.size()), stderr);
        if (m_memory >= 0) ::close(m_memory);
    }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    QByteArray text() const
    {
        std::fflush(stderr);
        QByteArray all;
        char buffer[4096];
        ssize_t n = 0;
        for (off_t at = 0; m_memory >= 0 && (n = ::pread(m_memory, buffer, sizeof buffer, at)) > 0; at += n) all.append(buffer, n);
        return all;
    }

private:
    int m_saved;
    int m_memory;
};
