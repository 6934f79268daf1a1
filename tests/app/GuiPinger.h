#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Asks a running application again and again on its single-instance socket, which its GUI thread
// serves: each ask is a connection with a line it does not know, which the GUI thread reads and
// closes. While an ask waits, the kernel's word on the GUI thread (the process's main thread) is
// read every 10 ms: its state, its time on a CPU and waiting on a run queue, and where it sleeps.
// A wait tells a GUI thread that blocks (asleep on a lock, a disk, another process) from one that
// is only slow to get a CPU on a busy machine. Everything runs on a thread of its own: the test's
// thread is free to drive the application meanwhile.
class GuiPinger final {
public:
    using Clock = std::chrono::steady_clock;

    // One look at a thread, from /proc/<pid>/task/<tid>/{stat,schedstat,wchan}.
    struct ThreadSample {
        Clock::time_point at;
        char state = '?';             // R running or runnable, S asleep, D in the kernel (disk, share), …
        std::int64_t onCpuNs = 0;     // schedstat's first field: time on a CPU
        std::int64_t runQueueNs = 0;  // its second: time runnable, waiting for a CPU
        std::string waitChannel;      // the kernel function it sleeps in, when asleep
        std::int64_t pingerRunQueueNs = 0;  // the pinger's own run-queue time: how late it looks
    };
    struct Ask {
        Clock::time_point sent;
        std::optional<Clock::time_point> answered;  // none: no answer before the pinger stopped
        std::vector<ThreadSample> samples;          // the first as it was sent, the last once answered
    };

    // A wait this long fails whatever the thread did: even a starved machine answers sooner.
    static constexpr std::chrono::seconds kWallBound{10};
    // The GUI thread asleep this long within one wait fails: it waited on something.
    static constexpr std::chrono::seconds kBlockedBound{1};

    GuiPinger(const QString& socketPath, qint64 pid);
    ~GuiPinger() { stop(); }
    void stop();
    std::vector<Ask> asks() const;
    // The asks begun before `until` whose wait (up to `until` for those still waiting then) had
    // the GUI thread asleep for kBlockedBound or more, or lasted kWallBound: one line each with
    // when it began (ms after the first ask), how long it waited and what the thread was doing.
    QStringList longWaits(Clock::time_point until) const;
    // The longest answered wait among the asks begun from `from` to `to`: "<ms> ms, +<ms after `from`>".
    QString longestBetween(Clock::time_point from, Clock::time_point to) const;

private:
    void run();
    std::optional<ThreadSample> sample() const;

    const QByteArray m_path;
    const std::string m_task;  // /proc/<pid>/task/<pid>/
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<Ask> m_asks;
    std::thread m_thread;  // last: it uses the members above
};
