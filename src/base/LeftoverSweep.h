#pragma once

#include "base/TemporaryRecord.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Sweeps what earlier runs left in a TemporaryRecord on a thread of its own, so that a start never
// waits on it. The entries are checked by a small program of ours (parlanscribe-leftover-check) in
// a process of its own, each under a deadline: a check that does not answer (a dead network share)
// is left behind as that small process, the entry kept for a later start, and the next entry gets a
// fresh process. A thread stuck in a
// FUSE or network request cannot be ended, not even by SIGKILL, and holds its process until the
// request is answered: in the application's own process it would keep the whole application
// (tens of MB) as a zombie after every quit. The sweep's thread waits on a deadline or on stop,
// and on the record itself, which a save of ours may hold while the data folder does not answer:
// destruction waits for it at most kStopWait, then leaves it to end on its own.
class LeftoverSweep final {
public:
    using Done = std::function<void(const AtomicFile::TemporaryRecord::Sweep&)>;

    // Starts at once; `done` runs on the sweep's thread once it has ended, stopped or not. The
    // sweep holds the record until then.
    LeftoverSweep(std::shared_ptr<AtomicFile::TemporaryRecord> record, std::chrono::milliseconds deadline, Done done);
    ~LeftoverSweep();
    static constexpr std::chrono::milliseconds kStopWait{500};
    LeftoverSweep(const LeftoverSweep&) = delete;
    LeftoverSweep& operator=(const LeftoverSweep&) = delete;

    // The check program beside the application, or in its install's libexec folder; empty when
    // there is none.
    static std::string checkProgram();

    // Hands each entry, and a NUL, to the standard input of a process running `command`, and
    // waits `deadline` for the digit it answers on its standard output (TemporaryRecord::Leftover's
    // value), or until `stop` is called. One that does not answer in time is killed where it can
    // be, and otherwise left behind; the next run starts a fresh one. `stop` also ends an idle one
    // (at the end of its input). For the sweep, and for tests.
    struct Waiter;
    struct Runner {
        AtomicFile::TemporaryRecord::Runner run;
        std::function<void()> stop;  // wakes a waiting run at once; later runs answer none
    };
    static Runner runWithin(std::chrono::milliseconds deadline, std::vector<std::string> command);

private:
    // Shared with the sweep's thread, which may outlive this object.
    struct Progress;
    std::shared_ptr<Progress> m_progress;
    std::thread m_thread;
};
