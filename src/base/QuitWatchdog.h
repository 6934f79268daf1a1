#pragma once

#include <chrono>
#include <functional>

// Ends the process once a quit has run past its bound, whatever its threads wait for: a close()
// or a write on a share that stopped answering never returns, and nothing interrupts it. Its
// thread waits, idle, from start() on; arm() starts the clock. Qt-free.
namespace QuitWatchdog {

// Starts the watchdog's thread; once per process. When `bound` has passed since arm(),
// `lastWords` runs on that thread (to log what was left undone), then the process ends with
// _exit(0): no destructor runs, and no thread is joined. A thread stuck in a file system request
// cannot be killed: the process then stays a zombie until that file system answers.
void start(std::chrono::milliseconds bound, std::function<void()> lastWords);
// The quit has begun. Async-signal-safe (a termination signal's handler calls it), any thread;
// later calls change nothing, and so does a call before start().
void arm() noexcept;
// Whether arm() has started the clock.
bool isArmed() noexcept;

}  // namespace QuitWatchdog
