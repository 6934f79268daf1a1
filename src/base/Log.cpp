#include "base/Log.h"

#include <QByteArray>
#include <QFileInfo>

#include <systemd/sd-journal.h>
#include <syslog.h>

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace Log {
namespace {

std::atomic<Capture*> g_capture{nullptr};
bool g_useJournal = false;
bool g_useStderr = true;

int priorityOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return LOG_DEBUG;
    case QtInfoMsg: return LOG_INFO;
    case QtWarningMsg: return LOG_WARNING;
    case QtCriticalMsg: return LOG_ERR;
    case QtFatalMsg: return LOG_CRIT;
    }
    return LOG_INFO;
}

const char* levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "error";
    case QtFatalMsg: return "fatal";
    }
    return "info";
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const char* category = context.category ? context.category : "default";
    // A message of several lines (another program's output passed on) keeps its category on each
    // line where lines are read one by one; the journal keeps it as one entry with its category.
    const QStringList lines = message.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (Capture* capture = g_capture.load()) {
        for (const QString& line : lines) capture->append(QString::fromUtf8(category) + QStringLiteral(": ") + line);
    }
    if (g_useJournal) {
        sd_journal_send("MESSAGE=%s", message.toUtf8().constData(), "PRIORITY=%d", priorityOf(type),
                        "SYSLOG_IDENTIFIER=parlanscribe", "QT_CATEGORY=%s", category, nullptr);
    }
    if (g_useStderr) {
        for (const QString& line : lines) std::fprintf(stderr, "%s %s: %s\n", levelName(type), category, line.toUtf8().constData());
        std::fflush(stderr);
    }
}

}  // namespace

void install()
{
    g_useJournal = qEnvironmentVariableIsEmpty("PARLANSCRIBE_LOG_STDERR")
                   && QFileInfo::exists(QStringLiteral("/run/systemd/journal/socket"));
    // Started from a terminal, the lines show there too; a desktop launch keeps them in the journal.
    g_useStderr = !g_useJournal || ::isatty(STDERR_FILENO) == 1;
    qInstallMessageHandler(handler);
}

QString redacted(const QString& text)
{
    return QStringLiteral("<%1 characters>").arg(text.size());
}

Capture::Capture()
{
    // Capturing needs the handler in place; installing it again is harmless.
    install();
    g_capture.store(this);
}

Capture::~Capture()
{
    Capture* expected = this;
    g_capture.compare_exchange_strong(expected, nullptr);
}

QStringList Capture::lines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

bool Capture::contains(const QString& fragment) const
{
    std::lock_guard lock(m_mutex);
    for (const QString& line : m_lines)
        if (line.contains(fragment)) return true;
    return false;
}

void Capture::append(const QString& line)
{
    std::lock_guard lock(m_mutex);
    m_lines.append(line);
}

}  // namespace Log
