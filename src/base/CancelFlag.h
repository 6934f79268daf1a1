#pragma once

#include <atomic>
#include <memory>

// Cancellation across threads: the owner raises the flag from any thread and the work it started
// (on a worker, in a coroutine) polls it. Copies share one flag. It is never cleared, so each job
// takes a new one, and two flags compare equal only when they are copies of one another, which
// tells whether a job is still the latest. Main-thread waits that must be woken use
// CancellationToken instead.
class CancelFlag final {
public:
    CancelFlag() : m_raised(std::make_shared<std::atomic<bool>>(false)) {}

    void cancel() const noexcept { m_raised->store(true); }
    bool isCancelled() const noexcept { return m_raised->load(); }
    // The flag itself, for code that polls a plain atomic (the Qt-free loaders, the converters);
    // valid while a copy of this flag lives.
    const std::atomic<bool>& raised() const noexcept { return *m_raised; }

    friend bool operator==(const CancelFlag&, const CancelFlag&) = default;

private:
    std::shared_ptr<std::atomic<bool>> m_raised;
};
