#include "platform/instance/InstanceLockFile.h"

#include "base/AsideName.h"
#include "base/EnglishMessages.h"
#include "base/RegularFileOpen.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>  // renameat2
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using Outcome = InstanceLockFile::Outcome;
using Standing = InstanceLockFile::Standing;
using Aside = InstanceLockFile::Aside;

// Each look that finds the lock changed under it (another start's set-aside, a file that came or
// went) starts over; a few are plenty, since only a start that proved the file unheld moves it.
constexpr int kAttempts = 16;

// How a stand-in was proven unheld before it is moved.
enum class Proof {
    None,        // nothing of ours can hold it (a pipe, a link, a folder)
    HeldByThis,  // this start holds its lock, so nobody else takes it meanwhile
    KernelList,  // no process held a lock on it when looked at (it cannot be opened here)
};

std::optional<struct stat> lookAt(const std::string& path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return info;
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A regular file of the user's with no other name: nothing written to it reaches anything else.
bool provablyOurs(const struct stat& info)
{
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink == 1;
}

Outcome unusable(std::string reason)
{
    Outcome outcome;
    outcome.reason = std::move(reason);
    return outcome;
}

Outcome held(const struct stat& info)
{
    Outcome outcome;
    outcome.standing = Standing::Held;
    outcome.heldByAnotherUser = info.st_uid != ::geteuid();
    return outcome;
}

Outcome taken(FileDescriptor lock)
{
    Outcome outcome;
    outcome.standing = Standing::Taken;
    outcome.lock = std::move(lock);
    return outcome;
}

// Whether some process holds a lock on a file with this inode number, as the kernel's list of locks
// shows them; nullopt when the list cannot be read. For a file this process cannot open.
std::optional<bool> lockedBySomeone(unsigned long long inode)
{
    const Result<std::string, RegularFile::OpenError> list = RegularFile::readAll("/proc/locks");
    if (!list) return std::nullopt;
    // "1: FLOCK  ADVISORY  WRITE 1234 fe:01:131077 0 EOF" ("1: -> FLOCK …" for a waiter). The
    // inode number alone is compared: the device there is the file system's own, which differs
    // from what stat() tells for a file in a btrfs subvolume. A lock on another file system's file
    // with the same number only makes this start take the lock for held.
    std::istringstream lines(*list);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            const std::size_t first = word.find(':');
            const std::size_t last = word.rfind(':');
            if (first == std::string::npos || first == last) continue;
            unsigned long long number = 0;
            const char* end = word.data() + word.size();
            const auto [at, error] = std::from_chars(word.data() + last + 1, end, number);
            if (error == std::errc() && at == end && number == inode) return true;
            break;
        }
    }
    return false;
}

// Locks a lock that is provably ours, unless another process holds it.
std::optional<Outcome> lockOurs(const std::string& path, FileDescriptor lock, const struct stat& info)
{
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return held(info);
        return unusable(englishErrorText(errno));
    }
    // A copy run as another user may have set it aside before this start took it.
    const std::optional<struct stat> now = lookAt(path);
    if (!now || !sameFile(*now, info)) return std::nullopt;
    return taken(std::move(lock));
}

// Starts of ours change the lock's name one at a time, each holding a lock on the folder itself
// while it does: between its last look at the name and its swap no other start's swap comes, and a
// swap it must undo gives back what it took. None when the folder cannot be opened (the swap goes
// on without a turn, as it did before there were turns); unusable when another start kept its turn
// past kTurnWait.
constexpr std::chrono::milliseconds kTurnWait{2000};
Result<FileDescriptor, Outcome> turnAt(const std::string& path)
{
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    FileDescriptor turn(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!turn) return FileDescriptor();
    const auto deadline = std::chrono::steady_clock::now() + kTurnWait;
    while (::flock(turn.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) return FileDescriptor();
        if (std::chrono::steady_clock::now() >= deadline)
            return unexpected(unusable("cannot set it aside: another start kept its folder locked"));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return turn;
}

// Moves `standIn` (what `path` named when looked at) aside as "<lock>.invalid-<UTC time>" and makes
// a new lock, held by this start, in its place. The new lock is made under the kept name and the
// two names are swapped in one step, in this start's turn, so that the lock's name never stands
// empty for another start and only the very file looked at is moved: one that took its place
// meanwhile goes back.
std::optional<Outcome> setAside(const std::string& path, const struct stat& standIn, Aside aside, Proof proof)
{
    Result<FileDescriptor, Outcome> turn = turnAt(path);
    if (!turn) return std::move(turn.error());
    // Another start's swap may have come before this turn.
    if (const std::optional<struct stat> now = lookAt(path); !now || !sameFile(*now, standIn)) return std::nullopt;
    const std::string stem = AsideName::stem(path);
    std::string kept;
    FileDescriptor made;
    // Never over an earlier copy.
    for (int attempt = 0; attempt < AsideName::kPerSecond && !made; ++attempt) {
        kept = AsideName::numbered(stem, attempt);
        Result<FileDescriptor, RegularFile::OpenError> opened = RegularFile::openPrivate(kept, O_RDWR | O_CREAT | O_EXCL);
        if (opened) made = std::move(*opened);
        else if (opened.error().error != EEXIST) return unusable("cannot make a new lock: " + opened.error().reason());
    }
    if (!made) return unusable("cannot make a new lock: too many kept aside already");
    struct stat madeInfo {};
    if (::fstat(made.get(), &madeInfo) != 0 || ::flock(made.get(), LOCK_EX | LOCK_NB) != 0) {
        const std::string reason = englishErrorText(errno);
        ::unlink(kept.c_str());
        return unusable(reason);
    }
    if (::renameat2(AT_FDCWD, kept.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) {
        const int error = errno;
        ::unlink(kept.c_str());
        if (error == ENOENT) return std::nullopt;  // moved by another start meanwhile: look again
        return unusable("cannot set it aside: " + englishErrorText(error));
    }
    const std::optional<struct stat> moved = lookAt(kept);
    // A file nobody could open here is proven unheld only by the kernel's list, looked at again
    // now that the name is taken: a copy that locked it in between keeps it, and is the running one.
    const bool proven = moved && sameFile(*moved, standIn)
                        && (proof != Proof::KernelList || !lockedBySomeone(standIn.st_ino).value_or(true));
    if (!proven) {
        if (::renameat2(AT_FDCWD, kept.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
            const std::optional<struct stat> back = lookAt(kept);
            if (back && sameFile(*back, madeInfo)) ::unlink(kept.c_str());
        }
        return std::nullopt;
    }
    Outcome outcome = taken(std::move(made));
    outcome.keptAsideAs = std::filesystem::path(kept).filename().string();
    outcome.aside = aside;
    return outcome;
}

// One look at the lock's name and what it holds; nullopt when it changed under the look.
std::optional<Outcome> attempt(const std::string& path)
{
    Result<FileDescriptor, RegularFile::OpenError> opened = RegularFile::openPrivate(path, O_RDWR | O_CREAT);
    FileDescriptor lock;
    struct stat info {};
    if (opened) {
        lock = std::move(*opened);
        if (::fstat(lock.get(), &info) != 0) return unusable(englishErrorText(errno));
        if (provablyOurs(info)) return lockOurs(path, std::move(lock), info);
    } else {
        const RegularFile::OpenError& error = opened.error();
        const bool notAFile = error.notAFile() || error.error == ELOOP || error.error == EISDIR;
        const bool refused = error.error == EACCES || error.error == EPERM;
        if (!notAFile && !refused) return unusable(error.reason());
        const std::optional<struct stat> there = lookAt(path);
        if (!there && errno == ENOENT) return std::nullopt;  // gone meanwhile
        if (!there) return unusable(error.reason());
        info = *there;
        if (!S_ISREG(info.st_mode)) return setAside(path, info, Aside::NotAFile, Proof::None);
        if (notAFile) return std::nullopt;
        // A file this start may not write: another user's, or the user's own under a second name
        // with a mode that keeps the user out (such a file's mode is not ours to mend).
        Result<FileDescriptor, RegularFile::OpenError> readable = RegularFile::open(path, O_RDONLY, RegularFile::Links::Refuse);
        if (readable) {
            struct stat readInfo {};
            if (::fstat(readable->get(), &readInfo) != 0 || !sameFile(readInfo, info)) return std::nullopt;
            lock = std::move(*readable);
        } else if (readable.error().error != EACCES && readable.error().error != EPERM) {
            return std::nullopt;
        }
    }
    // Not provably ours. A running copy may hold it all the same (one run as root, or ours under a
    // second name): then it is never moved.
    if (lock) {
        if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) return held(info);
            return unusable("cannot tell whether a running copy holds it: " + englishErrorText(errno));
        }
        return setAside(path, info, Aside::NotTheUsersAlone, Proof::HeldByThis);
    }
    const std::optional<bool> locked = lockedBySomeone(info.st_ino);
    if (!locked) return unusable("cannot tell whether a running copy holds it: the list of locks cannot be read");
    if (*locked) return held(info);
    return setAside(path, info, Aside::NotTheUsersAlone, Proof::KernelList);
}

}  // namespace

InstanceLockFile::Outcome InstanceLockFile::take(const std::string& path)
{
    for (int look = 0; look < kAttempts; ++look)
        if (std::optional<Outcome> outcome = attempt(path)) return std::move(*outcome);
    return unusable("it kept changing while this start looked at it");
}
