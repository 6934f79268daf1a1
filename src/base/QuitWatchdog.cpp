#include "base/QuitWatchdog.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace QuitWatchdog {

namespace {

// Written by arm(), which a signal handler may run: lock-free atomics and a pipe only.
std::atomic<int> g_wake{-1};
std::atomic<bool> g_armed{false};
std::atomic<std::int64_t> g_armedAtNs{0};

std::int64_t monotonicNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void watch(int wake, std::chrono::milliseconds bound, const std::function<void()>& lastWords)
{
    char byte = 0;
    while (::read(wake, &byte, 1) < 0 && errno == EINTR) {}
    // From the arm, not from this thread's wake-up, which a busy machine may delay.
    const std::int64_t deadline = g_armedAtNs.load() + std::chrono::nanoseconds(bound).count();
    const timespec at{time_t(deadline / 1'000'000'000), long(deadline % 1'000'000'000)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {}
    if (lastWords) lastWords();
    std::fflush(nullptr);
    ::_exit(0);
}

}  // namespace

void start(std::chrono::milliseconds bound, std::function<void()> lastWords)
{
    int fds[2];
    if (g_wake.load() >= 0 || ::pipe2(fds, O_CLOEXEC) != 0) return;
    std::thread(watch, fds[0], bound, std::move(lastWords)).detach();
    g_wake = fds[1];
}

void arm() noexcept
{
    const int wake = g_wake.load();
    if (wake < 0 || g_armed.exchange(true)) return;
    g_armedAtNs = monotonicNs();
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake, &byte, 1);
}

bool isArmed() noexcept { return g_armed.load(); }

}  // namespace QuitWatchdog
