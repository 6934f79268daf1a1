#include "platform/process/ChildSpawner.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <mutex>
#include <pthread.h>
#include <system_error>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace ChildSpawner {
namespace {

constexpr std::size_t kMaxHanded = 8;
// Where handed descriptors land in the forking thread's table: above every number a child places
// its own at (its standard streams, a passed file), so placing one never overwrites another.
constexpr int kLowestReceived = 16;

// One fork, from the caller's stack: the caller waits until `finished`.
struct Request {
    const std::function<void(const int*)>* inChild = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
    pid_t pid = -1;
    int error = 0;
};

struct Spawner {
    int channel[2] = {-1, -1};  // [0]: callers send requests; [1]: forking threads receive them
    std::mutex callers;         // one request at a time, from sending it to its answer
    std::mutex mutex;
    std::condition_variable changed;
    bool tableTaken = false;
    int pending = 0;  // requests sent whose forking thread has not been started
};

// Never destroyed: its threads live as long as the process.
Spawner* g_spawner = nullptr;
std::atomic<bool> g_started{false};

// Closes every descriptor of the calling thread's table but `kept` and the standard streams.
void closeAllBut(int kept)
{
    if (kept > STDERR_FILENO + 1) ::syscall(SYS_close_range, STDERR_FILENO + 1, kept - 1, 0);
    ::syscall(SYS_close_range, kept + 1, ~0U, 0);
}

void answer(Request& request, pid_t pid, int error)
{
    const std::lock_guard lock(request.mutex);
    request.pid = pid;
    request.error = error;
    request.finished = true;
    request.changed.notify_all();
}

// A request as it arrives in the receiving thread's table.
struct Received {
    Request* request = nullptr;
    int fds[kMaxHanded];
    std::size_t count = 0;

    void close() const
    {
        for (std::size_t i = 0; i < count; ++i) ::close(fds[i]);
    }
};

Received receive(int channel)
{
    Received received;
    iovec payload{&received.request, sizeof received.request};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxHanded)];
    msghdr message{};
    message.msg_iov = &payload;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do {
        got = ::recvmsg(channel, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    for (cmsghdr* part = got > 0 ? CMSG_FIRSTHDR(&message) : nullptr; part; part = CMSG_NXTHDR(&message, part)) {
        if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_RIGHTS) continue;
        const std::size_t fds = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < fds && received.count < kMaxHanded; ++i)
            std::memcpy(&received.fds[received.count++], CMSG_DATA(part) + i * sizeof(int), sizeof(int));
    }
    if (got != sizeof received.request) received.request = nullptr;  // a send cut short: nobody waits for it
    return received;
}

// One request, on a thread of its own that starts with the kept table.
void forkOne(Spawner& spawner)
{
    // A copy of its own: what arrives, and a close of it that never returns, stay here.
    ::unshare(CLONE_FILES);
    Received arrived = receive(spawner.channel[1]);
    Request* request = arrived.request;
    int* received = arrived.fds;
    const std::size_t count = arrived.count;
    if (!request) {
        arrived.close();
        return;
    }
    int error = 0;
    for (std::size_t i = 0; i < count && error == 0; ++i) {
        if (received[i] >= kLowestReceived) continue;
        const int moved = ::fcntl(received[i], F_DUPFD_CLOEXEC, kLowestReceived);
        if (moved < 0) {
            error = errno;
            break;
        }
        ::close(received[i]);
        received[i] = moved;
    }
    const pid_t pid = error == 0 ? ::_Fork() : -1;
    if (pid == 0) {
        (*request->inChild)(received);
        ::_exit(127);
    }
    if (pid < 0 && error == 0) error = errno;
    answer(*request, pid, error);
    // The caller may be gone from here on. A close that asks a share that stopped answering waits
    // here alone.
    arrived.close();
    if (pid < 0) return;
    // The child's parent, in the kernel's eyes, is this thread: it stays until the child has ended
    // (reaped by whoever runs it), so the death signal comes only with the whole program.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
}

void keepTheTable(Spawner& spawner)
{
    {
        std::unique_lock lock(spawner.mutex);
        ::unshare(CLONE_FILES);
        closeAllBut(spawner.channel[1]);
        spawner.tableTaken = true;
        spawner.changed.notify_all();
    }
    while (true) {
        std::unique_lock lock(spawner.mutex);
        spawner.changed.wait(lock, [&] { return spawner.pending > 0; });
        --spawner.pending;
        lock.unlock();
        try {
            // Shares this thread's table until it copies it.
            std::thread(forkOne, std::ref(spawner)).detach();
        } catch (const std::system_error& failed) {
            // No thread to be had: the request is answered here, its descriptors closed here.
            const Received arrived = receive(spawner.channel[1]);
            if (arrived.request) answer(*arrived.request, -1, failed.code().value());
            arrived.close();
        }
    }
}

// Forks on the calling thread, from the process's table.
pid_t forkHere(std::span<const int> handed, const std::function<void(const int*)>& inChild)
{
    int numbers[kMaxHanded];
    std::copy(handed.begin(), handed.end(), numbers);
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    // _Fork runs no other library's fork handlers: the child only sets up and execs.
    const pid_t pid = ::_Fork();
    if (pid == 0) {
        inChild(numbers);
        ::_exit(127);
    }
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return pid;
}

}  // namespace

void start()
{
    if (g_started.exchange(true)) return;
    auto* spawner = new Spawner;
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, spawner->channel) != 0) {
        // No table of our own then: children fork where they are asked for.
        delete spawner;
        return;
    }
    // Every signal blocked: the threads it starts, and so the children, begin with them all blocked.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    std::thread(keepTheTable, std::ref(*spawner)).detach();
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    std::unique_lock lock(spawner->mutex);
    spawner->changed.wait(lock, [spawner] { return spawner->tableTaken; });
    g_spawner = spawner;
}

bool isStarted()
{
    return g_spawner != nullptr;
}

pid_t fork(std::span<const int> handed, const std::function<void(const int* received)>& inChild)
{
    if (handed.size() > kMaxHanded) {
        errno = EINVAL;
        return -1;
    }
    Spawner* spawner = g_spawner;
    if (!spawner) return forkHere(handed, inChild);

    const std::lock_guard caller(spawner->callers);
    Request request;
    request.inChild = &inChild;
    Request* sent = &request;
    iovec payload{&sent, sizeof sent};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxHanded)] = {};
    msghdr message{};
    message.msg_iov = &payload;
    message.msg_iovlen = 1;
    if (!handed.empty()) {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(sizeof(int) * handed.size());
        cmsghdr* part = CMSG_FIRSTHDR(&message);
        part->cmsg_level = SOL_SOCKET;
        part->cmsg_type = SCM_RIGHTS;
        part->cmsg_len = CMSG_LEN(sizeof(int) * handed.size());
        std::memcpy(CMSG_DATA(part), handed.data(), sizeof(int) * handed.size());
    }
    ssize_t sentBytes;
    do {
        sentBytes = ::sendmsg(spawner->channel[0], &message, MSG_NOSIGNAL);
    } while (sentBytes < 0 && errno == EINTR);
    if (sentBytes != sizeof sent) return -1;
    {
        const std::lock_guard lock(spawner->mutex);
        ++spawner->pending;
        spawner->changed.notify_all();
    }
    std::unique_lock lock(request.mutex);
    request.changed.wait(lock, [&request] { return request.finished; });
    if (request.pid < 0) errno = request.error;
    return request.pid;
}

}  // namespace ChildSpawner
