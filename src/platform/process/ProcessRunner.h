#pragma once

#include "base/Result.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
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
    // Bytes dropped from the front of each stream to keep it within `Options::outputLimit`.
    std::uint64_t droppedOutput = 0;
    std::uint64_t droppedError = 0;
};

// Why a run gave no output.
struct ProcessError {
    enum class Kind {
        LaunchFailed,  // the program could not be started (missing, not executable, …)
        Cancelled,     // the cancel flag was raised; the child was ended
        TimedOut,      // the child outlived `Options::deadline` and was ended
    };
    Kind kind = Kind::LaunchFailed;
    int errorCode = 0;   // errno of a failed launch
    std::string detail;  // English, for logs
    ProcessOutput output;  // Cancelled, TimedOut: what the child wrote (and how it ended) before it was ended
};

// Runs one external program to its end. Qt-free and synchronous: the calling thread waits (an
// engine's worker thread, never the main thread). Safe against hostile arguments and outputs:
//  - the program gets an argument vector, never a shell line; standard input is /dev/null (or a
//    given text), so a child never waits on ours; the child inherits the environment but no other
//    open file than the one it is given, not even for the moment before its exec: it is forked
//    from the table of open files ChildSpawner took at the start, where a file the program opened
//    since (on a share that may stop answering) never is;
//  - standard output is cut into lines on bytes, so a multi-byte character split between two
//    reads is never lost from a line;
//  - only the last `outputLimit` bytes of each stream are kept, so a child that writes without end
//    costs a bounded amount of memory;
//  - the child leads a process group of its own; cancelling (or the deadline) sends SIGTERM to the
//    whole group, and SIGKILL after the grace period, so what the child started ends with it;
//  - the child is killed by the kernel when the thread that forked it ends, which stays until the
//    child has ended: it never outlives the program, not even a kill -9 of it (what the child
//    itself started is not covered);
//  - the group is signalled only before this thread has reaped the child, which holds the pid:
//    a recycled pid is never hit (not even when SIGCHLD is ignored and the kernel reaps the child).
namespace ProcessRunner {

// Where the child finds `Options::passedFile`.
constexpr int kPassedDescriptor = 3;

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
    // How much of each stream is kept: its last bytes. A line longer than this reaches
    // `onStdoutLine` cut to its first bytes.
    std::size_t outputLimit = 64 * 1024;
    // The longest the child may run; past it the child is ended as on a cancel, and the run fails
    // with TimedOut. Zero: no limit.
    std::chrono::milliseconds deadline{0};
    // What the child reads on its standard input (from an unnamed in-memory file, so nothing of
    // it is ever on disk under a name); empty: /dev/null.
    std::string standardInput;
    // An open file the child gets as descriptor `kPassedDescriptor`, so that it reads the very file
    // the caller checked (as "/dev/fd/3") and never opens its name again. It must be open
    // read-only. Negative: none, and descriptor 3 is closed like every other.
    int passedFile = -1;
    // A descriptor the child's standard output goes to instead of a pipe (a file the caller owns);
    // then nothing of it is kept and `onStdoutLine` is not called. Negative: a pipe, as usual.
    int standardOutputFile = -1;
    // The child's address-space limit (RLIMIT_AS) in bytes, so that a tool fed hostile input fails
    // its allocation instead of taking the machine's memory. Zero: inherited.
    std::size_t addressSpaceLimit = 0;
};

// A non-zero status or a signal is not an error here: read `status`. A run whose cancel flag was
// raised fails with Cancelled once the child has ended, even if it had finished on its own.
Result<ProcessOutput, ProcessError> run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                        const Options& options = {});

// At most the last `limit` bytes of a child's output for a log line: whole lines where the text
// allows, never a split UTF-8 character, with "…" in front when something was left out.
std::string logExcerpt(std::string_view output, std::size_t limit = 2048);

}  // namespace ProcessRunner
