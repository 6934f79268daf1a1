#pragma once

#include <mutex>

// A cancelled flag shared (through std::shared_ptr) between the speech service, which cancels from
// the main thread, and a running neural generation, which polls it on its own thread. It is never
// cleared: each generation gets a new flag.
class TTSCancellationFlag final {
public:
    TTSCancellationFlag() = default;
    TTSCancellationFlag(const TTSCancellationFlag&) = delete;
    TTSCancellationFlag& operator=(const TTSCancellationFlag&) = delete;

    void cancel()
    {
        std::lock_guard lock(m_lock);
        m_cancelled = true;
    }

    bool isCancelled() const
    {
        std::lock_guard lock(m_lock);
        return m_cancelled;
    }

private:
    mutable std::mutex m_lock;
    bool m_cancelled = false;  // guarded by m_lock
};
