#include "GuiPinger.h"

#include <QFile>
#include <QMap>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = GuiPinger::Clock;

qint64 milliseconds(Clock::duration duration)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
}

// The text of a small file under /proc; empty when it cannot be read (the process has ended).
std::string procText(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[1024];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return got > 0 ? std::string(buffer, std::size_t(got)) : std::string();
}

// "<ns on a CPU> <ns waiting on a run queue> <time slices>".
bool readSchedstat(const std::string& path, std::int64_t& onCpu, std::int64_t& runQueue)
{
    std::istringstream fields(procText(path));
    return bool(fields >> onCpu >> runQueue);
}

// The line for an ask that waited too long on a GUI thread that was not working, or that waited
// past the wall-clock bound; none for one that passes. A thread that was on a CPU or runnable for
// all but a second of a long wait was slowed by a busy machine, not held by a wait of its own.
std::optional<QString> judged(const GuiPinger::Ask& ask, Clock::time_point until, Clock::time_point origin)
{
    const Clock::time_point end = ask.answered ? std::min(*ask.answered, until) : until;
    const Clock::duration waited = end - ask.sent;
    if (waited < GuiPinger::kBlockedBound) return std::nullopt;
    QString line = QStringLiteral("+%1 ms waited %2 ms").arg(milliseconds(ask.sent - origin)).arg(milliseconds(waited));

    const auto past = std::find_if(ask.samples.begin(), ask.samples.end(), [end](const auto& s) { return s.at > end; });
    if (past - ask.samples.begin() < 2) return line + QStringLiteral(": the GUI thread could not be looked at");
    const GuiPinger::ThreadSample& first = ask.samples.front();
    const GuiPinger::ThreadSample& last = *std::prev(past);
    const std::int64_t onCpu = last.onCpuNs - first.onCpuNs;
    const std::int64_t runnable = last.runQueueNs - first.runQueueNs;
    // While the pinger waited for a CPU itself, an answer may have been there unseen.
    const std::int64_t late = last.pingerRunQueueNs - first.pingerRunQueueNs;
    const std::int64_t span = std::chrono::duration_cast<std::chrono::nanoseconds>(last.at - first.at).count();
    const std::int64_t asleep = std::max<std::int64_t>(0, span - onCpu - runnable - late);
    if (waited < GuiPinger::kWallBound && asleep < std::chrono::nanoseconds(GuiPinger::kBlockedBound).count()) return std::nullopt;

    QMap<QChar, int> states;
    QMap<QString, int> channels;
    for (auto s = ask.samples.begin(); s != past; ++s) {
        ++states[QChar::fromLatin1(s->state)];
        if (!s->waitChannel.empty() && s->waitChannel != "0") ++channels[QString::fromStdString(s->waitChannel)];
    }
    QStringList stateCounts, channelCounts;
    for (auto it = states.begin(); it != states.end(); ++it) stateCounts << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    for (auto it = channels.begin(); it != channels.end(); ++it) channelCounts << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
    constexpr std::int64_t kNsPerMs = 1'000'000;
    return line + QStringLiteral(": GUI thread on a CPU %1 ms, runnable %2 ms, asleep %3 ms (the pinger %4 ms late); "
                                 "states seen %5; asleep in %6")
                      .arg(onCpu / kNsPerMs)
                      .arg(runnable / kNsPerMs)
                      .arg(asleep / kNsPerMs)
                      .arg(late / kNsPerMs)
                      .arg(stateCounts.join(QStringLiteral(", ")),
                           channelCounts.isEmpty() ? QStringLiteral("-") : channelCounts.join(QStringLiteral(", ")));
}

}  // namespace

GuiPinger::GuiPinger(const QString& socketPath, qint64 pid)
    : m_path(QFile::encodeName(socketPath)),
      m_task("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/"),
      m_thread([this] { run(); })
{
}

void GuiPinger::stop()
{
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

std::vector<GuiPinger::Ask> GuiPinger::asks() const
{
    const std::lock_guard lock(m_mutex);
    return m_asks;
}

QStringList GuiPinger::longWaits(Clock::time_point until) const
{
    QStringList found;
    const std::vector<Ask> all = asks();
    for (const Ask& ask : all) {
        if (ask.sent >= until) continue;
        if (const std::optional<QString> line = judged(ask, until, all.front().sent)) found << *line;
    }
    return found;
}

QString GuiPinger::longestBetween(Clock::time_point from, Clock::time_point to) const
{
    qint64 longest = 0, at = 0;
    for (const Ask& ask : asks()) {
        if (ask.sent < from || ask.sent >= to || !ask.answered) continue;
        const qint64 waited = milliseconds(*ask.answered - ask.sent);
        if (waited <= longest) continue;
        longest = waited;
        at = milliseconds(ask.sent - from);
    }
    return QStringLiteral("%1 ms, +%2").arg(longest).arg(at);
}

std::optional<GuiPinger::ThreadSample> GuiPinger::sample() const
{
    ThreadSample look;
    look.at = Clock::now();
    const std::string stat = procText(m_task + "stat");
    // The state follows the command's name, which may hold spaces and parentheses.
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return std::nullopt;
    look.state = stat[close + 2];
    std::int64_t ownCpu = 0;
    if (!readSchedstat(m_task + "schedstat", look.onCpuNs, look.runQueueNs)
        || !readSchedstat("/proc/thread-self/schedstat", ownCpu, look.pingerRunQueueNs))
        return std::nullopt;
    if (look.state != 'R') look.waitChannel = procText(m_task + "wchan");
    return look;
}

void GuiPinger::run()
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, m_path.constData(), sizeof(address.sun_path) - 1);
    while (!m_stop) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        Ask ask{Clock::now(), std::nullopt, {}};
        if (std::optional<ThreadSample> look = sample()) ask.samples.push_back(std::move(*look));
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::write(fd, "ping\n", 5) == 5) {
            // The instance reads the line and closes: the end of the stream is its answer.
            pollfd readable{fd, POLLIN, 0};
            char byte;
            while (!m_stop && !ask.answered) {
                if (::poll(&readable, 1, 10) > 0 && ::read(fd, &byte, 1) <= 0) ask.answered = Clock::now();
                if (std::optional<ThreadSample> look = sample()) ask.samples.push_back(std::move(*look));
            }
            const std::lock_guard lock(m_mutex);
            m_asks.push_back(std::move(ask));
        }
        ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}
