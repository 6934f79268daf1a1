#include "base/TemporaryRecord.h"
#include "base/EnglishMessages.h"
#include "base/FileDescriptor.h"
#include "base/RegularFileOpen.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <unordered_map>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace AtomicFile {

// One recorded temporary. On disk: "1 <device> <inode> <birth s> <birth ns> <change s> <change ns>
// <starts missed> <path>" and a NUL (the one byte no path holds); a birth second of -1 where the
// file system keeps none. One whose check stalled is "2 …", with "<stalled s> <mount>" before the
// path: when, and which mount then held it. A later entry for the same path replaces an earlier
// one: the one written once the file is finished carries its final change time. Older runs wrote
// the bare path, which starts with '/'.
struct TemporaryRecord::Entry {
    bool nameOnly = false;
    std::string path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t birthSeconds = -1;
    std::uint32_t birthNanoseconds = 0;
    std::int64_t changeSeconds = 0;
    std::uint32_t changeNanoseconds = 0;
    unsigned missed = 0;
    std::int64_t stalledAt = 0;  // 0: its check never stalled
    std::uint64_t mount = 0;     // a digest of the mountinfo line of the mount that held it then

    std::string serialized() const
    {
        return (stalledAt == 0 ? "1 " : "2 ") + std::to_string(device) + ' ' + std::to_string(inode) + ' ' + std::to_string(birthSeconds) + ' '
               + std::to_string(birthNanoseconds) + ' ' + std::to_string(changeSeconds) + ' ' + std::to_string(changeNanoseconds)
               + ' ' + std::to_string(missed) + ' '
               + (stalledAt == 0 ? std::string() : std::to_string(stalledAt) + ' ' + std::to_string(mount) + ' ') + path + '\0';
    }
};

namespace {

using Entry = TemporaryRecord::Entry;
using Leftover = TemporaryRecord::Leftover;

struct RecordState {
    std::mutex mutex;
    int fd = -1;
    off_t baseline = 0;    // what earlier runs left: entries not yet swept, or kept for a later start
    std::size_t live = 0;  // names added and not yet released
};

RecordState& recordState()
{
    static RecordState state;
    return state;
}

std::atomic<bool> g_forceNamed{false};
std::atomic<bool> g_ignoreBirthTimes{false};

// An absolute path of plain names: no ".", "..", or empty component for a walk to be fooled by.
bool isPlainAbsolute(std::string_view path)
{
    if (path.size() < 2 || path.front() != '/' || path.back() == '/') return false;
    for (std::size_t at = 1; at <= path.size();) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string_view name = path.substr(at, end - at);
        if (name.empty() || name == "." || name == "..") return false;
        at = end + 1;
    }
    return true;
}

template <typename T>
bool parseField(std::string_view& text, T& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data() + text.size() || *end != ' ') return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
    return true;
}

std::optional<Entry> parseEntry(std::string_view text)
{
    Entry entry;
    if (text.starts_with('/')) {
        entry.nameOnly = true;
        entry.path = text;
        return entry;
    }
    const bool stalled = text.starts_with("2 ");
    if (!stalled && !text.starts_with("1 ")) return std::nullopt;
    text.remove_prefix(2);
    if (!parseField(text, entry.device) || !parseField(text, entry.inode) || !parseField(text, entry.birthSeconds)
        || !parseField(text, entry.birthNanoseconds) || !parseField(text, entry.changeSeconds)
        || !parseField(text, entry.changeNanoseconds) || !parseField(text, entry.missed))
        return std::nullopt;
    if (stalled && (!parseField(text, entry.stalledAt) || !parseField(text, entry.mount) || entry.stalledAt == 0)) return std::nullopt;
    if (!isPlainAbsolute(text) || !record::isTemporaryName(text.substr(text.rfind('/') + 1))) return std::nullopt;
    entry.path = text;
    return entry;
}

// What identifies the file at `name` in `folder` (or the open file itself, for an empty name). A
// network or FUSE file system is asked afresh: a change time it has cached may be stale.
bool identify(int folder, const char* name, struct statx& info, int sync = AT_STATX_SYNC_AS_STAT)
{
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH) | sync;
    if (::statx(folder, name, flags, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) return false;
    if (g_ignoreBirthTimes) info.stx_mask &= ~unsigned(STATX_BTIME);
    return true;
}

std::uint64_t deviceOf(const struct statx& info)
{
    return static_cast<std::uint64_t>(::makedev(info.stx_dev_major, info.stx_dev_minor));
}

bool provesOurs(const Entry& entry, const struct statx& info)
{
    if (!S_ISREG(info.stx_mode) || info.stx_uid != ::geteuid() || info.stx_nlink != 1) return false;
    if (deviceOf(info) != entry.device || info.stx_ino != entry.inode) return false;
    // A birth time never changes: the same one is the same file. Without one, the change time
    // written down once the file was finished must be the file's still: any later one is a write
    // that was not ours, or another file that took the inode and the name.
    if (entry.birthSeconds >= 0 && (info.stx_mask & STATX_BTIME) != 0)
        return info.stx_btime.tv_sec == entry.birthSeconds && info.stx_btime.tv_nsec == entry.birthNanoseconds;
    return info.stx_ctime.tv_sec == entry.changeSeconds && info.stx_ctime.tv_nsec == entry.changeNanoseconds;
}

// Looks at one recorded temporary and removes it when it proves ours. Every folder on the way is
// opened without following a link, so a folder swapped for a link leads nowhere. Blocks for as
// long as the file system takes.
Leftover removeLeftover(const Entry& entry)
{
    const std::size_t slash = entry.path.rfind('/');
    FileDescriptor folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return Leftover::Unreachable;
    for (std::size_t at = 1; at < slash;) {
        const std::size_t end = entry.path.find('/', at);
        const std::string name = entry.path.substr(at, end - at);
        const int next = ::openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // A folder that is not there now (an unmounted stick) may come back with the file in it;
            // a link or a file in a folder's place is not the way this file was made.
            return errno == ENOTDIR || errno == ELOOP ? Leftover::NotOurs : Leftover::Unreachable;
        }
        folder = FileDescriptor(next);
        at = end + 1;
    }
    const std::string name = entry.path.substr(slash + 1);
    struct statx info {};
    if (!identify(folder.get(), name.c_str(), info, AT_STATX_FORCE_SYNC))
        return errno == ENOENT ? Leftover::Gone : Leftover::Unreachable;
    if (!provesOurs(entry, info)) return Leftover::NotOurs;
    if (::unlinkat(folder.get(), name.c_str(), 0) == 0) return Leftover::Removed;
    return errno == ENOENT ? Leftover::Gone : Leftover::Unreachable;
}

// The mounts as this process sees them, read from the kernel's table without touching any of them.
class Mounts {
public:
    Mounts()
    {
        std::string table;
        const FileDescriptor fd(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
        char piece[1 << 16];
        for (ssize_t n = 0; fd.get() >= 0 && table.size() < kMaxBytes;) {
            n = ::read(fd.get(), piece, sizeof piece);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            table.append(piece, static_cast<std::size_t>(n));
        }
        for (std::size_t at = 0; at < table.size();) {
            const std::size_t end = std::min(table.find('\n', at), table.size());
            const std::string_view line = std::string_view(table).substr(at, end - at);
            // "<id> <parent> <major:minor> <root> <mount point> …", the mount point with octal escapes.
            std::size_t field = 0;
            for (int skip = 0; skip < 4 && field != std::string_view::npos; ++skip) {
                field = line.find(' ', field);
                if (field != std::string_view::npos) ++field;
            }
            if (field != std::string_view::npos)
                m_mounts.push_back({unescape(line.substr(field, line.find(' ', field) - field)), digest(line)});
            at = end + 1;
        }
    }

    // The digest of the line of the mount a path is on: the deepest mount point over it, the
    // latest mounted among equals. 0 when none is (no table).
    std::uint64_t digestOf(std::string_view path) const
    {
        std::size_t deepest = 0;
        std::uint64_t found = 0;
        for (const auto& [point, lineDigest] : m_mounts) {
            const bool over = point == "/" || path == point || (path.starts_with(point) && path[point.size()] == '/');
            if (over && point.size() >= deepest) {
                deepest = point.size();
                found = lineDigest;
            }
        }
        return found;
    }

private:
    static constexpr std::size_t kMaxBytes = 16 << 20;

    static std::string unescape(std::string_view text)
    {
        std::string plain;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\\' && i + 3 < text.size()) {
                plain += static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) | (text[i + 3] - '0'));
                i += 3;
            } else {
                plain += text[i];
            }
        }
        return plain;
    }
    // FNV-1a: the same line gives the same digest in every run; never 0.
    static std::uint64_t digest(std::string_view line)
    {
        std::uint64_t hash = 14695981039346656037ull;
        for (const char c : line) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        return hash == 0 ? 1 : hash;
    }

    std::vector<std::pair<std::string, std::uint64_t>> m_mounts;
};

// Opens the record as a regular file of ours, without blocking on whatever stands in its place;
// -1 with the reason otherwise.
int openRecord(const std::filesystem::path& file, int extraFlags, std::string& reason)
{
    Result<FileDescriptor, RegularFile::OpenError> opened = RegularFile::openPrivate(file, O_RDWR | O_CREAT | O_APPEND | extraFlags);
    if (!opened) {
        // Out of descriptors or memory says nothing about the file: it stays where it is.
        const int error = opened.error().error;
        if (error != EMFILE && error != ENFILE && error != ENOMEM && error != EINTR) reason = opened.error().reason();
        return -1;
    }
    struct stat info {};
    if (::fstat(opened->get(), &info) != 0) reason = englishErrorText(errno);
    else if (info.st_uid != ::geteuid()) reason = "not the user's own";
    else if (static_cast<std::uint64_t>(info.st_size) > TemporaryRecord::kMaxBytes) reason = "larger than " + std::to_string(TemporaryRecord::kMaxBytes) + " bytes";
    if (reason.empty()) return opened->release();
    return -1;
}

// Reads at most kMaxBytes + 1 bytes: a record that grew past its size check is caught too.
bool readBounded(int fd, std::string& bytes)
{
    bytes.resize(TemporaryRecord::kMaxBytes + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return true;
}

}  // namespace

TemporaryRecord::TemporaryRecord(const std::filesystem::path& recordFile)
{
    int fd = openRecord(recordFile, 0, m_setAside);
    std::string recorded;
    if (fd >= 0) {
        if (!readBounded(fd, recorded)) m_setAside = englishErrorText(errno);
        else if (recorded.size() > kMaxBytes) m_setAside = "larger than " + std::to_string(kMaxBytes) + " bytes";
        std::unordered_map<std::string_view, std::size_t> byPath;
        for (std::size_t at = 0; m_setAside.empty() && at < recorded.size();) {
            const std::size_t end = recorded.find('\0', at);
            if (end == std::string::npos) break;  // cut off by a kill while it was written
            if (m_entries.size() == kMaxEntries) {
                m_setAside = "more than " + std::to_string(kMaxEntries) + " entries";
                break;
            }
            // Anything else is no entry of ours: dropped unread.
            if (std::optional<Entry> entry = parseEntry(std::string_view(recorded).substr(at, end - at))) {
                const std::string_view path = std::string_view(recorded).substr(end - entry->path.size(), entry->path.size());
                const auto [known, fresh] = byPath.try_emplace(path, m_entries.size());
                if (fresh) m_entries.push_back(std::move(*entry));
                else m_entries[known->second] = std::move(*entry);
            }
            at = end + 1;
        }
        if (!m_setAside.empty()) {
            ::close(fd);
            fd = -1;
        }
    }
    if (!m_setAside.empty()) {
        // Kept for a look, never trusted: nothing it names is touched.
        m_entries.clear();
        recorded.clear();
        std::filesystem::path aside = recordFile;
        aside += ".set-aside";
        std::string reason;
        if (::rename(recordFile.c_str(), aside.c_str()) == 0) fd = openRecord(recordFile, O_EXCL, reason);
    }
    if (fd < 0) return;
    RecordState& state = recordState();
    std::lock_guard lock(state.mutex);
    if (state.fd >= 0) ::close(state.fd);
    state.fd = fd;
    struct stat info {};
    state.baseline = ::fstat(fd, &info) == 0 ? info.st_size : 0;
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

TemporaryRecord::Leftover TemporaryRecord::check(std::string_view line)
{
    const std::optional<Entry> entry = parseEntry(line);
    return entry && !entry->nameOnly ? removeLeftover(*entry) : Leftover::NotOurs;
}

std::size_t TemporaryRecord::entriesToSweep() const
{
    return m_entries.size();
}

TemporaryRecord::Sweep TemporaryRecord::sweep(const Runner& run, const std::atomic<bool>& stop)
{
    Sweep swept;
    std::string rest;
    std::set<std::uint64_t> stalledDevices;
    std::optional<Mounts> mounts;  // read once an entry needs them
    const auto mountOf = [&mounts](const std::string& path) {
        if (!mounts) mounts.emplace();
        return mounts->digestOf(path);
    };
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    const auto keep = [&](Entry entry, bool missed) {
        if (missed) ++entry.missed;
        if (missed && entry.missed >= kExpiryStarts && now - entry.changeSeconds >= kExpirySeconds) {
            ++swept.expired;
            return;
        }
        ++swept.kept;
        rest += entry.serialized();
    };
    for (Entry& entry : m_entries) {
        if (entry.nameOnly) {
            // A name alone cannot tell our file from the user's: nothing is done with it.
            ++swept.nameOnly;
            continue;
        }
        if (swept.stopped || stop) {
            swept.stopped = true;
            keep(std::move(entry), false);
            continue;
        }
        if (stalledDevices.contains(entry.device)) {
            entry.stalledAt = now;
            entry.mount = mountOf(entry.path);
            keep(std::move(entry), true);
            continue;
        }
        // A file system that stalled at an earlier start is left alone until its mount changes
        // (the share mounted again) or a day has passed: each try leaves a process stuck on it.
        if (entry.stalledAt != 0 && entry.stalledAt <= now && now - entry.stalledAt < kStallRetrySeconds
            && mountOf(entry.path) == entry.mount) {
            ++swept.stalledBefore;
            keep(std::move(entry), true);
            continue;
        }
        if (swept.stalled.size() >= kMaxStalls) {
            keep(std::move(entry), true);
            continue;
        }
        std::string line = entry.serialized();
        line.pop_back();  // its NUL
        const std::optional<Leftover> answer = run(line);
        if (!answer) {
            if (stop) {
                swept.stopped = true;
                keep(std::move(entry), false);
                continue;
            }
            swept.stalled.push_back(entry.path);
            stalledDevices.insert(entry.device);
            entry.stalledAt = now;
            entry.mount = mountOf(entry.path);
            keep(std::move(entry), true);
            continue;
        }
        switch (*answer) {
        case Leftover::Removed: ++swept.removed; break;
        case Leftover::NotOurs: ++swept.notOurs; break;
        case Leftover::Gone: break;
        case Leftover::Unreachable:
            entry.stalledAt = 0;  // it answered
            keep(std::move(entry), true);
            break;
        }
    }
    m_entries.clear();

    // The record becomes what is kept, followed by what this run wrote down meanwhile.
    RecordState& state = recordState();
    std::lock_guard lock(state.mutex);
    if (!m_kept || state.fd < 0) return swept;
    struct stat info {};
    if (::fstat(state.fd, &info) != 0) return swept;
    std::string live(static_cast<std::size_t>(std::max<off_t>(info.st_size - state.baseline, 0)), '\0');
    if (!live.empty() && ::pread(state.fd, live.data(), live.size(), state.baseline) != static_cast<ssize_t>(live.size())) return swept;
    if (::ftruncate(state.fd, 0) == 0 && writeAll(state.fd, rest + live)) state.baseline = static_cast<off_t>(rest.size());
    return swept;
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

void ignoreBirthTimes(bool ignore)
{
    g_ignoreBirthTimes = ignore;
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

namespace {

// The entry for the file at `realPath`, open as `fd`, as it is now.
std::optional<Entry> entryOf(const std::string& realPath, int fd, int sync)
{
    struct statx made {};
    if (!identify(fd, "", made, sync)) return std::nullopt;
    Entry entry;
    entry.path = realPath;
    entry.device = deviceOf(made);
    entry.inode = made.stx_ino;
    if ((made.stx_mask & STATX_BTIME) != 0) {
        entry.birthSeconds = made.stx_btime.tv_sec;
        entry.birthNanoseconds = made.stx_btime.tv_nsec;
    }
    entry.changeSeconds = made.stx_ctime.tv_sec;
    entry.changeNanoseconds = made.stx_ctime.tv_nsec;
    return entry;
}

}  // namespace

bool add(const std::string& realPath, int fd)
{
    RecordState& state = recordState();
    std::lock_guard lock(state.mutex);
    if (state.fd >= 0) {
        const std::optional<Entry> entry = entryOf(realPath, fd, AT_STATX_SYNC_AS_STAT);
        if (!entry) return false;
        struct stat before {};
        if (::fstat(state.fd, &before) != 0) return false;
        // Synced before the file is written to: on a power cut the file must not be the one to
        // survive.
        if (!writeAll(state.fd, entry->serialized()) || ::fdatasync(state.fd) != 0) {
            const int error = errno;
            (void)::ftruncate(state.fd, before.st_size);  // no half entry in front of the next one
            errno = error;
            return false;
        }
    }
    ++state.live;
    return true;
}

void finished(const std::string& realPath, int fd)
{
    // Asked of the file's own file system (a share, maybe) before the record is held.
    const std::optional<Entry> entry = entryOf(realPath, fd, AT_STATX_FORCE_SYNC);
    if (!entry) return;
    RecordState& state = recordState();
    std::lock_guard lock(state.mutex);
    if (state.fd < 0) return;
    struct stat before {};
    if (::fstat(state.fd, &before) != 0) return;
    // Not synced: lost, it leaves the earlier entry, which proves nothing once the file was
    // written, so the file is kept rather than removed.
    if (!writeAll(state.fd, entry->serialized())) (void)::ftruncate(state.fd, before.st_size);
}

void release()
{
    RecordState& state = recordState();
    std::lock_guard lock(state.mutex);
    if (state.live > 0) --state.live;
    // Nothing of this run can be left: the record shrinks back to what earlier runs left.
    if (state.live == 0 && state.fd >= 0) (void)::ftruncate(state.fd, state.baseline);
}

}  // namespace record
}  // namespace AtomicFile
