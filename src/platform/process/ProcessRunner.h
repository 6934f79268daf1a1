#pragma once

#include "platform/core/Result.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Everything a finished child wrote, and how it ended.
struct ProcessOutput {
    std::string standardOutput;  // raw bytes; decode as UTF-8 with replacement
    std::string standardError;
    int status = 0;              // the exit code, or the signal number when `signalled`
    bool signalled = false;
};

// Why a run gave no output.
struct ProcessError {
    enum class Kind {
        LaunchFailed,  // the program could not be started (missing, not executable, …)
        Cancelled,     // the cancel flag was raised; the child was ended
    };
    Kind kind = Kind::LaunchFailed;
    int errorCode = 0;   // errno of a failed launch
    std::string detail;  // English, for logs
};

// Runs one external program to its end. Qt-free and synchronous: the calling thread waits (an
// engine's worker thread, never the main thread). Safe against hostile arguments and outputs:
//  - the program gets an argument vector, never a shell line; standard input is /dev/null, so a
//    child never waits on ours; the child inherits the environment but no other open file;
//  - standard output is cut into lines on bytes, so a multi-byte character split between two
//    reads is never lost from a line;
//  - cancelling sends SIGTERM, and SIGKILL after the grace period to a child that ignores it;
//  - the child is signalled through a pidfd, and only before this thread has reaped it, so a
//    recycled pid is never hit (not even when SIGCHLD is ignored and the kernel reaps the child).
namespace ProcessRunner {

struct Options {
    // Called on the waiting thread with each complete line of standard output, without its end
    // (LF, CR, CR LF, VT, FF, NEL, U+2028, U+2029). No lock is held: the callback may raise the
    // cancel flag. A last line without an end is not handed out (it is in the output all the same).
    std::function<void(std::string_view line)> onStdoutLine;
    // Polled while the child runs; raise it from any thread.
    const std::atomic<bool>* cancel = nullptr;
    // How long a child gets between SIGTERM and SIGKILL, and how long the pipes may stay open
    // after the child has exited (a grandchild holding them) before the run stops reading.
    std::chrono::milliseconds gracePeriod{2000};
};

// A non-zero status or a signal is not an error here: read `status`. A run whose cancel flag was
// raised fails with Cancelled once the child has ended, even if it had finished on its own.
Result<ProcessOutput, ProcessError> run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                        const Options& options = {});

}  // namespace ProcessRunner
