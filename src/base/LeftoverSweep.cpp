#include "base/LeftoverSweep.h"

#include "base/AbandonableExecutor.h"

#include <condition_variable>
#include <mutex>
#include <optional>

struct LeftoverSweep::Waiter {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
};

LeftoverSweep::Runner LeftoverSweep::runWithin(std::chrono::milliseconds deadline)
{
    using Leftover = AtomicFile::TemporaryRecord::Leftover;
    const auto waiter = std::make_shared<Waiter>();
    // No wait at its end: a check still running then is left behind with its thread.
    const auto executor = std::make_shared<AbandonableExecutor>(std::chrono::milliseconds(0));
    Runner runner;
    runner.run = [waiter, executor, deadline](std::function<Leftover()> check) -> std::optional<Leftover> {
        if (const std::lock_guard lock(waiter->mutex); waiter->stopping) return std::nullopt;
        const auto answer = std::make_shared<std::optional<Leftover>>();
        const auto submission = executor->submit([waiter, answer, check = std::move(check)] {
            const Leftover result = check();
            const std::lock_guard lock(waiter->mutex);
            *answer = result;
            waiter->wake.notify_all();
            return true;
        });
        std::unique_lock lock(waiter->mutex);
        waiter->wake.wait_for(lock, deadline, [&] { return answer->has_value() || waiter->stopping; });
        if (answer->has_value()) return **answer;
        lock.unlock();
        submission.giveUp();
        return std::nullopt;
    };
    runner.stop = [waiter] {
        const std::lock_guard lock(waiter->mutex);
        waiter->stopping = true;
        waiter->wake.notify_all();
    };
    return runner;
}

LeftoverSweep::LeftoverSweep(AtomicFile::TemporaryRecord& record, std::chrono::milliseconds deadline, Done done)
    : m_runner(runWithin(deadline))
{
    m_thread = std::thread([this, &record, done = std::move(done)] {
        const AtomicFile::TemporaryRecord::Sweep swept = record.sweep(m_runner.run, m_stop);
        if (done) done(swept);
    });
}

LeftoverSweep::~LeftoverSweep()
{
    m_stop = true;
    m_runner.stop();
    m_thread.join();
}
