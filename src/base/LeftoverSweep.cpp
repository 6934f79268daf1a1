#include "base/LeftoverSweep.h"

#include "base/FileDescriptor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

Q_LOGGING_CATEGORY(lcLeftoverSweep, "com.parlanscribe.LeftoverSweep")

namespace {

constexpr const char* kCheckProgram = "parlanscribe-leftover-check";

// Starts `argv[0]` with its standard output on `output` and nothing else of ours open; -1 on failure.
pid_t spawnCheck(const std::vector<std::string>& command, int output)
{
    std::vector<char*> argv;
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // Its working folder must not be one on the share it may stall on.
    ::posix_spawn_file_actions_addchdir_np(&actions, "/");
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, signal);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv.front(), &actions, &attributes, argv.data(), environ) != 0) pid = -1;
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    return pid;
}

}  // namespace

struct LeftoverSweep::Waiter {
    std::mutex mutex;
    FileDescriptor wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    bool stopping = false;
    std::vector<pid_t> unreaped;  // checks given up on: reaped once they end, or by init after us

    ~Waiter() { reap(); }
    void reap()
    {
        std::erase_if(unreaped, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
    }
};

std::string LeftoverSweep::checkProgram()
{
    if (!QCoreApplication::instance()) return {};
    const QDir folder(QCoreApplication::applicationDirPath());
    for (const QString& candidate : {folder.filePath(QString::fromLatin1(kCheckProgram)),
                                     folder.filePath(QStringLiteral("../libexec/parlanscribe/") + QString::fromLatin1(kCheckProgram))}) {
        const QFileInfo program(candidate);
        if (program.isFile() && program.isExecutable()) return QFile::encodeName(program.absoluteFilePath()).toStdString();
    }
    return {};
}

LeftoverSweep::Runner LeftoverSweep::runWithin(std::chrono::milliseconds deadline, std::vector<std::string> command)
{
    using Leftover = AtomicFile::TemporaryRecord::Leftover;
    const auto waiter = std::make_shared<Waiter>();
    Runner runner;
    runner.run = [waiter, deadline, command = std::move(command)](const std::string& entry) -> std::optional<Leftover> {
        if (const std::lock_guard lock(waiter->mutex); waiter->stopping) return std::nullopt;
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0) return Leftover::Unreachable;
        FileDescriptor answer(pipe[0]);
        std::vector<std::string> argv = command;
        argv.push_back(entry);
        const pid_t pid = spawnCheck(argv, pipe[1]);
        ::close(pipe[1]);
        if (pid < 0) return Leftover::Unreachable;  // nothing checked: kept for a later start

        const auto end = std::chrono::steady_clock::now() + deadline;
        char digit = 0;
        ssize_t got = -1;
        while (true) {
            pollfd fds[2] = {{answer.get(), POLLIN, 0}, {waiter->wake.get(), POLLIN, 0}};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            const int ready = ::poll(fds, 2, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
            if (ready < 0 && errno == EINTR) continue;
            if (ready > 0 && fds[0].revents != 0) got = ::read(answer.get(), &digit, 1);
            break;
        }
        const std::lock_guard lock(waiter->mutex);
        if (got == 1 && digit >= '0' && digit <= '0' + static_cast<int>(Leftover::NotOurs)) {
            // It has answered and only ends now: reaped at once, or at a later run.
            if (::waitpid(pid, nullptr, WNOHANG) == 0) waiter->unreaped.push_back(pid);
            return static_cast<Leftover>(digit - '0');
        }
        // Stuck in the kernel it stays, as a small process, until its file system answers.
        ::kill(pid, SIGKILL);
        waiter->unreaped.push_back(pid);
        waiter->reap();
        if (got == 0 || got == 1) return Leftover::Unreachable;  // it ended without an answer
        return std::nullopt;
    };
    runner.stop = [waiter] {
        const std::lock_guard lock(waiter->mutex);
        waiter->stopping = true;
        const std::uint64_t one = 1;
        (void)!::write(waiter->wake.get(), &one, sizeof one);
    };
    return runner;
}

LeftoverSweep::LeftoverSweep(AtomicFile::TemporaryRecord& record, std::chrono::milliseconds deadline, Done done)
{
    const std::string program = checkProgram();
    if (program.empty() && record.entriesToSweep() > 0)
        qCWarning(lcLeftoverSweep) << kCheckProgram << "is missing: the temporaries of earlier runs are kept unchecked.";
    m_runner = runWithin(deadline, {program.empty() ? std::string(kCheckProgram) : program});
    m_thread = std::thread([this, &record, done = std::move(done)] {
        const AtomicFile::TemporaryRecord::Sweep swept = record.sweep(m_runner.run, m_stop);
        if (done) done(swept);
    });
}

LeftoverSweep::~LeftoverSweep()
{
    m_stop = true;
    m_runner.stop();
    m_thread.join();
}
