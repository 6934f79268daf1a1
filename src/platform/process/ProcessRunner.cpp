#include "platform/process/ProcessRunner.h"

#include "base/EnglishMessages.h"
#include "platform/process/ChildSpawner.h"
#include "platform/process/ChildStart.h"
#include "base/FileDescriptor.h"
#include "platform/process/LineSplitter.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <span>
#include <sys/mman.h>
#include <sys/resource.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ProcessRunner {
namespace {

using Clock = std::chrono::steady_clock;
// How often a waiting run looks at the cancel flag and the clock.
constexpr int kPollMilliseconds = 50;

struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
};

bool makePipe(Pipe& pipe)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    pipe.read = FileDescriptor(fds[0]);
    pipe.write = FileDescriptor(fds[1]);
    return true;
}

Unexpected<ProcessError> launchError(int code, const std::string& what)
{
    return unexpected(ProcessError{ProcessError::Kind::LaunchFailed, code, what + ": " + englishErrorText(code), {}});
}

// Moves a descriptor above the numbers the child's descriptors get, so that placing them never
// overwrites one of their sources (a program started with a standard stream closed gets 0, 1 or 2
// for a pipe).
bool aboveChildDescriptors(FileDescriptor& fd)
{
    if (fd.get() > kPassedDescriptor) return true;
    FileDescriptor moved(::fcntl(fd.get(), F_DUPFD_CLOEXEC, kPassedDescriptor + 1));
    if (!moved) return false;
    fd = std::move(moved);
    return true;
}

// Between fork and exec: async-signal-safe calls only, nothing allocated. A failure's errno goes
// through `report`, which is close-on-exec, so a successful exec closes it without a word.
[[noreturn]] void startChild(pid_t parent, const char* program, char* const* argv, int input, int output, int error, int passed, int report,
                             std::size_t addressSpaceLimit)
{
    auto fail = [report](int code) {
        [[maybe_unused]] const auto written = ::write(report, &code, sizeof code);
        ::_exit(127);
    };
    // Killed when the thread that starts it ends: that thread waits for the child, so this only
    // happens when the whole program goes.
    if (!ChildStart::prepareInChild(parent, SIGKILL)) ::_exit(127);
    if (::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0 || ::dup2(error, STDERR_FILENO) < 0) fail(errno);
    // dup2 to another number leaves the copy open across exec.
    if (passed >= 0 && ::dup2(passed, kPassedDescriptor) < 0) fail(errno);
    // Descriptors the program opened without O_CLOEXEC (sockets, files of other threads) stay ours.
    const int firstClosed = passed >= 0 ? kPassedDescriptor + 1 : STDERR_FILENO + 1;
    if (::syscall(SYS_close_range, firstClosed, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        const long last = ::sysconf(_SC_OPEN_MAX);
        for (int fd = firstClosed; fd < last; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    if (addressSpaceLimit > 0) {
        const struct rlimit limit{addressSpaceLimit, addressSpaceLimit};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) fail(errno);
    }
    ::execve(program, argv, environ);
    fail(errno);
    ::_exit(127);
}

// An unnamed in-memory file holding `text`, read from its start.
FileDescriptor inputFile(const std::string& text)
{
    FileDescriptor file(::memfd_create("parlanscribe-input", MFD_CLOEXEC));
    if (!file) return file;
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t count = ::write(file.get(), text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return FileDescriptor();
        written += static_cast<std::size_t>(count);
    }
    if (::lseek(file.get(), 0, SEEK_SET) != 0) return FileDescriptor();
    return file;
}

// Reads what one pipe has now. False once the pipe has reached its end (or failed).
bool drain(int fd, std::string& into, std::string& chunk)
{
    char buffer[65536];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count > 0) {
        chunk.assign(buffer, static_cast<std::size_t>(count));
        into.append(chunk);
        return true;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    return false;
}

// Keeps the last `limit` bytes of a stream. Trims only once the excess is as large as the limit
// (or the end has come), so each byte is moved about once.
void keepTail(std::string& stream, std::uint64_t& dropped, std::size_t limit, bool atEnd)
{
    if (stream.size() <= limit) return;
    const std::size_t excess = stream.size() - limit;
    if (!atEnd && excess < std::max<std::size_t>(limit, 65536)) return;
    stream.erase(0, excess);
    dropped += excess;
}

}  // namespace

Result<ProcessOutput, ProcessError> run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                        const Options& options)
{
    Pipe out;
    Pipe err;
    Pipe report;
    const bool outToFile = options.standardOutputFile >= 0;
    if ((!outToFile && !makePipe(out)) || !makePipe(err) || !makePipe(report)) return launchError(errno, "no pipe");
    if (outToFile) {
        out.write = FileDescriptor(::fcntl(options.standardOutputFile, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
        if (!out.write) return launchError(errno, "no output descriptor");
    }
    FileDescriptor input = options.standardInput.empty() ? FileDescriptor(::open("/dev/null", O_RDONLY | O_CLOEXEC))
                                                         : inputFile(options.standardInput);
    if (!input) return launchError(errno, "no standard input");
    FileDescriptor passed;
    if (options.passedFile >= 0) {
        // Read-only, so the child can't write through it to the caller's file.
        const int flags = ::fcntl(options.passedFile, F_GETFL);
        if (flags < 0) return launchError(errno, "no passed file");
        if ((flags & O_ACCMODE) != O_RDONLY) return launchError(EBADF, "passed file not read-only");
        passed = FileDescriptor(::fcntl(options.passedFile, F_DUPFD_CLOEXEC, kPassedDescriptor + 1));
        if (!passed) return launchError(errno, "no passed file");
    }
    for (FileDescriptor* fd : {&out.write, &err.write, &report.write, &input})
        if (!aboveChildDescriptors(*fd)) return launchError(errno, "no descriptor");

    std::vector<std::string> storage;
    storage.reserve(arguments.size() + 1);
    storage.push_back(executable.string());
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : storage) argv.push_back(argument.data());
    argv.push_back(nullptr);

    const pid_t parent = ::getpid();
    // The child gets these and nothing else the program has open (ChildSpawner); it starts with
    // every signal blocked, so no handler of the program runs in it before it has reset them all.
    // execve, not execvp: the path is used as given, never searched.
    const int handed[] = {input.get(), out.write.get(), err.write.get(), report.write.get(), passed.get()};
    const std::span<const int> given(handed, passed ? 5 : 4);
    const std::function<void(const int*)> inChild = [&](const int* fd) {
        startChild(parent, executable.c_str(), argv.data(), fd[0], fd[1], fd[2], passed ? fd[4] : -1, fd[3], options.addressSpaceLimit);
    };
    const pid_t pid = ChildSpawner::fork(given, inChild);
    if (pid < 0) return launchError(errno, "cannot start " + executable.string());
    out.write.reset();
    err.write.reset();
    report.write.reset();
    input.reset();
    passed.reset();
    {
        // End of file: the exec closed it, the child runs. Else the child says why it could not.
        int code = 0;
        ssize_t got;
        do {
            got = ::read(report.read.get(), &code, sizeof code);
        } while (got < 0 && errno == EINTR);
        if (got == static_cast<ssize_t>(sizeof code)) {
            int ignored;
            while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
            }
            return launchError(code, "cannot start " + executable.string());
        }
    }
    if (out.read) ::fcntl(out.read.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(err.read.get(), F_SETFL, O_NONBLOCK);

    // A handle on this very process: a signal sent through it can never reach another process
    // that was given the pid after ours was reaped (by us, or by a SIGCHLD set to be ignored).
    FileDescriptor pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

    ProcessOutput output;
    LineSplitter lines(options.outputLimit);
    bool exited = false;  // seen to have ended, but not reaped: its pid, and so its group's id, are still ours
    bool reaped = false;
    bool cancelled = false;
    bool timedOut = false;
    bool terminateSent = false;
    bool killSent = false;
    const Clock::time_point startedAt = Clock::now();
    Clock::time_point terminateAt;
    Clock::time_point exitedAt;
    std::string chunk;

    // The child and everything in its group.
    auto sendSignal = [&](int number) {
        if (reaped) return;
        if (pidfd) ::syscall(SYS_pidfd_send_signal, pidfd.get(), number, nullptr, 0);
        else ::kill(pid, number);
        ChildStart::signalGroup(pid, number);
    };
    auto reap = [&] {
        int status = 0;
        pid_t result;
        do {
            result = ::waitpid(pid, &status, 0);
        } while (result < 0 && errno == EINTR);
        reaped = true;
        if (result != pid) {
            // Reaped by someone else (SIGCHLD ignored): the status is lost.
            output.status = -1;
            return;
        }
        output.signalled = WIFSIGNALED(status);
        output.status = output.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
    };
    // Notes whether the child has ended, leaving it unreaped.
    auto checkExit = [&] {
        siginfo_t info{};
        const int result = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (result == 0 && info.si_pid == 0) return;  // still running
        if (result != 0 && errno == EINTR) return;
        exited = true;
        exitedAt = Clock::now();
        if (result != 0) {
            // ECHILD: the kernel reaped it already (SIGCHLD ignored); its pid may be anyone's now.
            reaped = true;
            output.status = -1;
        }
    };

    while (out.read || err.read || !exited) {
        if (!cancelled && !timedOut) {
            if (options.cancel && options.cancel->load()) cancelled = true;
            else if (options.deadline.count() > 0 && Clock::now() - startedAt >= options.deadline) timedOut = true;
        }
        const bool ending = cancelled || timedOut;
        if (ending && !exited) {
            if (!terminateSent) {
                sendSignal(SIGTERM);
                terminateSent = true;
                terminateAt = Clock::now();
            } else if (!killSent && Clock::now() - terminateAt >= options.gracePeriod) {
                sendSignal(SIGKILL);
                killSent = true;
            }
        }
        // The child is gone but something it started still holds a pipe: stop waiting for it.
        if (exited && Clock::now() - exitedAt >= (ending ? std::chrono::milliseconds(0) : options.gracePeriod)) break;

        // The pidfd becomes readable when the child exits, so an exit is seen at once.
        pollfd fds[3];
        nfds_t count = 0;
        if (out.read) fds[count++] = {out.read.get(), POLLIN, 0};
        if (err.read) fds[count++] = {err.read.get(), POLLIN, 0};
        const nfds_t pipes = count;
        if (pidfd && !exited) fds[count++] = {pidfd.get(), POLLIN, 0};
        if (count > 0) {
            if (::poll(fds, count, kPollMilliseconds) < 0 && errno != EINTR) break;
        } else {
            ::usleep(kPollMilliseconds * 1000 / 5);
        }
        for (nfds_t i = 0; i < pipes; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const bool isOut = fds[i].fd == out.read.get();
            std::string& stream = isOut ? output.standardOutput : output.standardError;
            chunk.clear();
            if (!drain(fds[i].fd, stream, chunk)) {
                (isOut ? out.read : err.read).reset();
                continue;
            }
            keepTail(stream, isOut ? output.droppedOutput : output.droppedError, options.outputLimit, false);
            if (isOut && options.onStdoutLine && !chunk.empty()) {
                for (const auto& line : lines.push(chunk)) options.onStdoutLine(line);
            }
        }
        if (!exited) checkExit();
    }
    const bool ended = cancelled || timedOut || (options.cancel && options.cancel->load());
    // A child that was ended, or that left something behind holding its pipes: what is left of its
    // group goes too, while the unreaped child still holds the group's id.
    if (!reaped && (ended || out.read || err.read)) ChildStart::signalGroup(pid, SIGKILL);
    out.read.reset();
    err.read.reset();
    if (!reaped) reap();
    keepTail(output.standardOutput, output.droppedOutput, options.outputLimit, true);
    keepTail(output.standardError, output.droppedError, options.outputLimit, true);

    if (timedOut) {
        const auto milliseconds = options.deadline.count();
        const std::string limit = milliseconds % 1000 == 0 ? std::to_string(milliseconds / 1000) + " s" : std::to_string(milliseconds) + " ms";
        return unexpected(ProcessError{ProcessError::Kind::TimedOut, 0, "did not finish within " + limit, std::move(output)});
    }
    if (ended) return unexpected(ProcessError{ProcessError::Kind::Cancelled, 0, "cancelled", std::move(output)});
    return output;
}

std::string logExcerpt(std::string_view output, std::size_t limit)
{
    if (output.size() <= limit) return std::string(output);
    std::size_t start = output.size() - limit;
    // Never inside a UTF-8 character; at a line's start when one begins early enough.
    while (start < output.size() && (static_cast<unsigned char>(output[start]) & 0xC0) == 0x80) ++start;
    const std::size_t lineEnd = output.find('\n', start);
    if (lineEnd != std::string_view::npos && lineEnd - start < limit / 2) start = lineEnd + 1;
    return "…" + std::string(output.substr(start));
}

}  // namespace ProcessRunner
