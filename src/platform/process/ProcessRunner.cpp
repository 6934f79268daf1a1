#include "platform/process/ProcessRunner.h"

#include "platform/process/LineSplitter.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ProcessRunner {
namespace {

using Clock = std::chrono::steady_clock;
// How often a waiting run looks at the cancel flag and the clock.
constexpr int kPollMilliseconds = 50;

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    void reset()
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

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
    return unexpected(ProcessError{ProcessError::Kind::LaunchFailed, code, what + ": " + std::strerror(code)});
}

// Owns the spawn attributes and file actions for their short life.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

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

}  // namespace

Result<ProcessOutput, ProcessError> run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                                        const Options& options)
{
    Pipe out;
    Pipe err;
    if (!makePipe(out) || !makePipe(err)) return launchError(errno, "no pipe");

    SpawnSetup setup;
    posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&setup.actions, out.write.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&setup.actions, err.write.get(), STDERR_FILENO);
    // Descriptors the program opened without O_CLOEXEC (sockets, files of other threads) stay ours.
    posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
    // A child starts with default signal handling and no blocked signals, whatever this thread has:
    // an inherited ignored SIGTERM or blocked SIGPIPE would make it unstoppable or let it spin.
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&setup.attributes, &all);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> storage;
    storage.reserve(arguments.size() + 1);
    storage.push_back(executable.string());
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : storage) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn (not posix_spawnp): the path is used as given, never searched.
    const int spawned = ::posix_spawn(&pid, executable.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
    if (spawned != 0) return launchError(spawned, "cannot start " + executable.string());
    out.write.reset();
    err.write.reset();
    ::fcntl(out.read.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(err.read.get(), F_SETFL, O_NONBLOCK);

    // A handle on this very process: a signal sent through it can never reach another process
    // that was given the pid after ours was reaped (by us, or by a SIGCHLD set to be ignored).
    FileDescriptor pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    auto sendSignal = [&](int number) {
        if (pidfd) ::syscall(SYS_pidfd_send_signal, pidfd.get(), number, nullptr, 0);
        else ::kill(pid, number);
    };

    ProcessOutput output;
    LineSplitter lines;
    bool reaped = false;
    bool cancelled = false;
    bool terminateSent = false;
    bool killSent = false;
    Clock::time_point terminateAt;
    Clock::time_point reapedAt;
    std::string chunk;

    auto reap = [&](int flags) {
        int status = 0;
        pid_t result;
        do {
            result = ::waitpid(pid, &status, flags);
        } while (result < 0 && errno == EINTR);
        if (result < 0 && errno == ECHILD) {
            // Reaped by someone else (SIGCHLD ignored): the status is lost.
            reaped = true;
            reapedAt = Clock::now();
            output.status = -1;
            return;
        }
        if (result != pid) return;
        reaped = true;
        reapedAt = Clock::now();
        output.signalled = WIFSIGNALED(status);
        output.status = output.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
    };

    while (out.read || err.read || !reaped) {
        if (!cancelled && options.cancel && options.cancel->load()) cancelled = true;
        // The child is signalled only here, and only before this thread has reaped it.
        if (cancelled && !reaped) {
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
        if (reaped && Clock::now() - reapedAt >= (cancelled ? std::chrono::milliseconds(0) : options.gracePeriod)) {
            out.read.reset();
            err.read.reset();
            break;
        }

        // The pidfd becomes readable when the child exits, so an exit is seen at once.
        pollfd fds[3];
        nfds_t count = 0;
        if (out.read) fds[count++] = {out.read.get(), POLLIN, 0};
        if (err.read) fds[count++] = {err.read.get(), POLLIN, 0};
        const nfds_t pipes = count;
        if (pidfd && !reaped) fds[count++] = {pidfd.get(), POLLIN, 0};
        if (count > 0) {
            if (::poll(fds, count, kPollMilliseconds) < 0 && errno != EINTR) break;
        } else {
            ::usleep(kPollMilliseconds * 1000 / 5);
        }
        for (nfds_t i = 0; i < pipes; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const bool isOut = fds[i].fd == out.read.get();
            chunk.clear();
            if (!drain(fds[i].fd, isOut ? output.standardOutput : output.standardError, chunk)) {
                (isOut ? out.read : err.read).reset();
                continue;
            }
            if (isOut && options.onStdoutLine && !chunk.empty()) {
                for (const auto& line : lines.push(chunk)) options.onStdoutLine(line);
            }
        }
        if (!reaped) reap(WNOHANG);
    }
    if (!reaped) reap(0);

    if (cancelled || (options.cancel && options.cancel->load()))
        return unexpected(ProcessError{ProcessError::Kind::Cancelled, 0, "cancelled"});
    return output;
}

}  // namespace ProcessRunner
