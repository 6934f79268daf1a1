#include "base/TemporaryRecord.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {

namespace {

// The record holds absolute paths, each ended by a NUL (the one byte no path holds).
struct RecordState {
    std::mutex mutex;
    int fd = -1;
    off_t baseline = 0;    // the names a start kept for a later one
    std::size_t live = 0;  // names added and not yet released
};

RecordState& recordState()
{
    static RecordState state;
    return state;
}

std::atomic<bool> g_forceNamed{false};

std::string readAll(int fd)
{
    std::string bytes;
    char buffer[64 * 1024];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
}

enum class Leftover { Removed, Gone, Unreachable };

// Removes one recorded name, if it is still a temporary file of ours.
Leftover removeLeftover(const std::filesystem::path& path)
{
    if (!path.is_absolute() || !record::isTemporaryName(path.filename().string())) return Leftover::Gone;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        // A folder that is not there now (an unmounted stick) may come back with the file in it.
        struct stat folder {};
        return errno == ENOENT && ::stat(path.parent_path().c_str(), &folder) != 0 ? Leftover::Unreachable : Leftover::Gone;
    }
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return Leftover::Gone;
    return ::unlink(path.c_str()) == 0 ? Leftover::Removed : Leftover::Gone;
}

}  // namespace

TemporaryRecord::TemporaryRecord(const std::filesystem::path& recordFile)
{
    const int fd = ::open(recordFile.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string recorded = readAll(fd);
    std::set<std::string> kept;
    for (std::size_t at = 0; at < recorded.size();) {
        std::size_t end = recorded.find('\0', at);
        if (end == std::string::npos) break;  // cut off by a kill while it was written: never made
        const std::string path = recorded.substr(at, end - at);
        at = end + 1;
        switch (removeLeftover(path)) {
        case Leftover::Removed: ++m_removed; break;
        case Leftover::Unreachable: kept.insert(path); break;
        case Leftover::Gone: break;
        }
    }
    std::string rest;
    for (const std::string& path : kept) rest += path + '\0';
    if (::ftruncate(fd, 0) != 0 || !writeAll(fd, rest)) {
        ::close(fd);
        return;
    }
    RecordState& state = recordState();
    std::lock_guard lock(state.mutex);
    if (state.fd >= 0) ::close(state.fd);
    state.fd = fd;
    state.baseline = static_cast<off_t>(rest.size());
    m_kept = true;
}

TemporaryRecord::~TemporaryRecord()
{
    if (!m_kept) return;
    RecordState& state = recordState();
    std::lock_guard lock(state.mutex);
    if (state.fd >= 0) ::close(state.fd);
    state.fd = -1;
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void forceNamedTemporaries(bool force)
{
    g_forceNamed = force;
}

namespace record {

bool isTemporaryName(std::string_view fileName)
{
    if (fileName.size() < kTemporaryMark.size() + kSuffixDigits) return false;
    const std::string_view suffix = fileName.substr(fileName.size() - kSuffixDigits);
    if (fileName.substr(fileName.size() - kSuffixDigits - kTemporaryMark.size(), kTemporaryMark.size()) != kTemporaryMark)
        return false;
    for (const char c : suffix)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool namedTemporariesForced()
{
    return g_forceNamed;
}

bool add(const std::string& path)
{
    RecordState& state = recordState();
    std::lock_guard lock(state.mutex);
    if (state.fd >= 0) {
        struct stat before {};
        if (::fstat(state.fd, &before) != 0) return false;
        // Synced before the file is made: on a power cut the name must not be the one to survive.
        if (!writeAll(state.fd, std::string_view(path.c_str(), path.size() + 1)) || ::fdatasync(state.fd) != 0) {
            const int error = errno;
            (void)::ftruncate(state.fd, before.st_size);  // no half name in front of the next one
            errno = error;
            return false;
        }
    }
    ++state.live;
    return true;
}

void release()
{
    RecordState& state = recordState();
    std::lock_guard lock(state.mutex);
    if (state.live > 0) --state.live;
    // Nothing of this run can be left: the record shrinks back to what the start kept.
    if (state.live == 0 && state.fd >= 0) (void)::ftruncate(state.fd, state.baseline);
}

}  // namespace record
}  // namespace AtomicFile
