#include "platform/audio/LibavLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QLoggingCategory>
#include <QString>

#include <cstdarg>
#include <mutex>
#include <string>

Q_LOGGING_CATEGORY(lcLibav, "com.parlanscribe.libav")

namespace {

// A damaged file can make a decoder say the same thing for every packet; the line is logged once
// and the repeats counted, as the libraries' own logger does.
struct Repeats {
    std::mutex mutex;
    std::string last;
    int count = 0;
};

Repeats& repeats()
{
    static Repeats instance;
    return instance;
}

void emitLine(int level, const std::string& line)
{
    const QString text = QString::fromUtf8(line.data(), qsizetype(line.size())).trimmed();
    if (text.isEmpty()) return;
    if (level <= AV_LOG_ERROR) qCCritical(lcLibav).noquote() << text;
    else qCWarning(lcLibav).noquote() << text;
}

// Called on whichever thread the library works on, possibly on several at once. A line may come
// in pieces (a call without a final newline); each thread keeps its own unfinished line.
void callback(void* context, int level, const char* format, va_list arguments)
{
    level &= 0xff;  // the colour flags above
    if (level > AV_LOG_WARNING) return;
    thread_local std::string pending;
    thread_local int printPrefix = 1;
    char piece[1024];
    va_list copy;
    va_copy(copy, arguments);
    av_log_format_line(context, level, format, copy, piece, sizeof piece, &printPrefix);
    va_end(copy);
    pending += piece;
    if (pending.empty() || pending.back() != '\n') return;
    const std::string line = std::move(pending);
    pending.clear();

    Repeats& seen = repeats();
    int repeated = 0;
    {
        const std::lock_guard lock(seen.mutex);
        if (line == seen.last) {
            ++seen.count;
            return;
        }
        repeated = seen.count;
        seen.last = line;
        seen.count = 0;
    }
    if (repeated > 0) qCWarning(lcLibav).noquote() << QStringLiteral("The line before repeated %1 more times").arg(repeated);
    emitLine(level, line);
}

}  // namespace

namespace LibavLog {

void route()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(&callback); });
}

}  // namespace LibavLog
