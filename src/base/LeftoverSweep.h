#pragma once

#include "base/TemporaryRecord.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// Sweeps what earlier runs left in a TemporaryRecord on a thread of its own, so that a start never
// waits on it: each entry's file-system calls run on an AbandonableExecutor under a deadline, and
// one that does not answer (a dead network share) is left to its thread and kept for a later
// start. The sweep's own thread only ever waits on a deadline or on stop, so destruction ends it
// at once; a check stuck in the kernel stays on its abandoned thread, which the process's exit
// ends without joining it.
class LeftoverSweep final {
public:
    using Done = std::function<void(const AtomicFile::TemporaryRecord::Sweep&)>;

    // Starts at once; `done` runs on the sweep's thread once it has ended, stopped or not.
    // `record` must outlive this object.
    LeftoverSweep(AtomicFile::TemporaryRecord& record, std::chrono::milliseconds deadline, Done done);
    ~LeftoverSweep();
    LeftoverSweep(const LeftoverSweep&) = delete;
    LeftoverSweep& operator=(const LeftoverSweep&) = delete;

    // Runs each check on an abandonable thread and waits `deadline` for it, or until `stop` is
    // called. For the sweep, and for tests.
    struct Waiter;
    struct Runner {
        AtomicFile::TemporaryRecord::Runner run;
        std::function<void()> stop;  // wakes a waiting run at once; later runs answer none
    };
    static Runner runWithin(std::chrono::milliseconds deadline);

private:
    std::atomic<bool> m_stop{false};
    Runner m_runner;
    std::thread m_thread;
};
