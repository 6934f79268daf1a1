/*
 * Runs a step on a detached thread and waits in poll() for its end, a termination or the deadline.
 */
#include "app/DataFolderSteps.h"

#include "base/FileDescriptor.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <utility>

namespace {

struct Finish {
    FileDescriptor done{::eventfd(0, EFD_CLOEXEC)};
    // What the step wrote is the waiting thread's once it reads true.
    std::atomic<bool> finished{false};
};

}  // namespace

DataFolderSteps::Outcome DataFolderSteps::run(std::function<void()> step) const
{
    // Shared ownership, since the detached thread may outlast run() and still needs the flag and
    // the descriptor.
    auto finish = std::make_shared<Finish>();
    if (!finish->done) {
        // Out of descriptors: nothing to wait on, so the step runs here, unbounded.
        step();
        return Outcome::Done;
    }
    std::thread([finish, step = std::move(step)] {
        step();
        // Set before the write, so a waiter woken by the descriptor finds the flag true.
        finish->finished.store(true, std::memory_order_release);
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(finish->done.get(), &one, sizeof one);
    }).detach();

    const auto deadline = std::chrono::steady_clock::now() + m_bound;
    pollfd waits[2] = {{m_termination, POLLIN, 0}, {finish->done.get(), POLLIN, 0}};
    while (true) {
        // Rounded up: with 0.4 ms left, truncation would give 0 and end the wait early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return Outcome::NoAnswer;
        if (::poll(waits, 2, int(left.count())) < 0 && errno != EINTR) return Outcome::NoAnswer;
        // Checked first, so a termination wins over a step that finished at the same moment.
        if (waits[0].revents) return Outcome::Terminated;
        if (finish->finished.load(std::memory_order_acquire)) return Outcome::Done;
    }
}
