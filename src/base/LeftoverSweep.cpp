#include "base/LeftoverSweep.h"

#include "base/FileDescriptor.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

Q_LOGGING_CATEGORY(lcLeftoverSweep, "com.parlanscribe.LeftoverSweep")

namespace {

constexpr const char* kCheckProgram = "parlanscribe-leftover-check";

// Starts `command` with its standard input and output on `channel` and nothing else of ours open;
// -1 on failure.
pid_t spawnCheck(const std::vector<std::string>& command, int channel)
{
    std::vector<char*> argv;
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_adddup2(&actions, channel, STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, channel, STDOUT_FILENO);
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

// One check process serves entry after entry; one that stalls is given up, and the next entry
// gets a fresh one.
struct LeftoverSweep::Waiter {
    std::mutex mutex;
    FileDescriptor wake{::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
    bool stopping = false;
    pid_t check = -1;
    FileDescriptor channel;       // a socket, so that a write to a check that has ended raises no SIGPIPE
    std::vector<pid_t> unreaped;  // checks that were given up or told to end: reaped once ended, or by init after us

    ~Waiter()
    {
        if (check >= 0) unreaped.push_back(check);
        reap();
    }
    void reap()
    {
        std::erase_if(unreaped, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
    }
    // Kills the current check where it can be killed; one stuck in the kernel stays, as a small
    // process, until its file system answers.
    void giveUp()
    {
        if (check < 0) return;
        ::kill(check, SIGKILL);
        unreaped.push_back(check);
        check = -1;
        channel.reset();
        reap();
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
        int channel = -1;
        {
            std::unique_lock lock(waiter->mutex);
            if (waiter->stopping) return std::nullopt;
            if (waiter->check < 0) {
                int ends[2];
                if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return Leftover::Unreachable;
                FileDescriptor ours(ends[0]);
                // Not under the lock, which stop() takes: the spawn returns once the child has
                // closed what it inherited, and a close of the lock or the record on a data folder
                // that stopped answering never returns.
                lock.unlock();
                const pid_t check = spawnCheck(command, ends[1]);
                ::close(ends[1]);
                lock.lock();
                if (check < 0) return Leftover::Unreachable;  // nothing checked: kept for a later start
                waiter->check = check;
                waiter->channel = std::move(ours);
                if (waiter->stopping) {
                    waiter->giveUp();
                    return std::nullopt;
                }
            }
            channel = waiter->channel.get();
        }
        // The entry and its NUL: far less than the socket takes, so the send does not wait.
        const std::string message = entry + '\0';
        bool sent = ::send(channel, message.data(), message.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(message.size());
        const auto end = std::chrono::steady_clock::now() + deadline;
        char digit = 0;
        ssize_t got = -1;
        while (sent) {
            pollfd fds[2] = {{channel, POLLIN, 0}, {waiter->wake.get(), POLLIN, 0}};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            const int ready = ::poll(fds, 2, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
            if (ready < 0 && errno == EINTR) continue;
            if (ready > 0 && fds[0].revents != 0 && fds[1].revents == 0) got = ::recv(channel, &digit, 1, 0);
            break;
        }
        const std::lock_guard lock(waiter->mutex);
        if (got == 1 && digit >= '0' && digit <= '0' + static_cast<int>(Leftover::NotOurs)) return static_cast<Leftover>(digit - '0');
        waiter->giveUp();
        if (waiter->stopping || (sent && got < 0)) return std::nullopt;  // stopped, or no answer in time
        return Leftover::Unreachable;                                    // it ended without an answer
    };
    runner.stop = [waiter] {
        const std::lock_guard lock(waiter->mutex);
        waiter->stopping = true;
        const std::uint64_t one = 1;
        (void)!::write(waiter->wake.get(), &one, sizeof one);
        // An idle check ends at the end of its input; a waiting run gives its check up.
        if (waiter->channel) ::shutdown(waiter->channel.get(), SHUT_WR);
    };
    return runner;
}

struct LeftoverSweep::Progress {
    std::atomic<bool> stop{false};
    Runner runner;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
};

LeftoverSweep::LeftoverSweep(std::shared_ptr<AtomicFile::TemporaryRecord> record, std::chrono::milliseconds deadline, Done done)
    : m_progress(std::make_shared<Progress>())
{
    const std::string program = checkProgram();
    if (program.empty() && record->entriesToSweep() > 0)
        qCWarning(lcLeftoverSweep) << kCheckProgram << "is missing: the temporaries of earlier runs are kept unchecked.";
    m_progress->runner = runWithin(deadline, {program.empty() ? std::string(kCheckProgram) : program});
    m_thread = std::thread([progress = m_progress, record = std::move(record), done = std::move(done)] {
        const AtomicFile::TemporaryRecord::Sweep swept = record->sweep(progress->runner.run, progress->stop);
        progress->runner.stop();  // the check process ends with its input
        if (done) done(swept);
        const std::lock_guard lock(progress->mutex);
        progress->done = true;
        progress->ended.notify_all();
    });
}

LeftoverSweep::~LeftoverSweep()
{
    m_progress->stop = true;
    m_progress->runner.stop();
    std::unique_lock lock(m_progress->mutex);
    if (m_progress->ended.wait_for(lock, kStopWait, [this] { return m_progress->done; })) {
        lock.unlock();
        m_thread.join();
        return;
    }
    lock.unlock();
    qCWarning(lcLeftoverSweep) << "The sweep waits on the record of temporary files, whose folder does not answer; left to end on its own.";
    m_thread.detach();
}
