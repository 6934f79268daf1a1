#pragma once

#include <chrono>
#include <functional>

// The start's work on the data folder (the instance lock, the settings, the history), each step
// on a thread of its own while the main thread waits for it, at most a bound, or until a
// termination is asked for. A thread whose request a share that stopped answering has taken
// cannot be ended, not even by SIGKILL: the main thread must never be that thread, or the process
// could neither go on nor end. A step that has not finished may still run, and still use what it
// took by reference: the caller then ends the process without returning (_exit).
class DataFolderSteps final {
public:
    enum class Outcome {
        Done,
        NoAnswer,    // the bound passed first
        Terminated,  // a termination was asked for first
    };

    // `termination`: a descriptor that becomes readable once a termination is asked for; it is
    // only polled here, never read.
    DataFolderSteps(int termination, std::chrono::milliseconds bound) : m_termination(termination), m_bound(bound) {}

    Outcome run(std::function<void()> step) const;

private:
    int m_termination;
    std::chrono::milliseconds m_bound;
};
