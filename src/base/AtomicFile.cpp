#include "base/AtomicFile.h"

#include "base/EnglishMessages.h"
#include "base/RegularFileOpen.h"
#include "base/TemporaryRecord.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace AtomicFile {

namespace {

std::string failure(const std::filesystem::path& path, int error)
{
    return path.filename().string() + ": " + englishErrorText(error);
}

std::filesystem::path folderOf(const std::filesystem::path& path)
{
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// A fresh "<name>.tmp-XXXXXXXXXXXXXXXX" beside `path`.
std::string temporaryName(const std::filesystem::path& path)
{
    static thread_local std::mt19937_64 random{std::random_device{}()};
    char suffix[record::kSuffixDigits + 1];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    return path.string() + std::string(record::kTemporaryMark) + suffix;
}

// Gives a file a fresh temporary name beside `path` through `make` (the descriptor of the file
// so named, or -1 and errno when it could not), and writes it down in the record with what proves
// it ours, under its folder's path without links (`recorded`). False and errno on failure, the name
// removed again; on success the name holds one count in the record until record::release().
template <typename Make>
bool makeNamed(const std::filesystem::path& path, std::string& name, std::string& recorded, Make make)
{
    char* resolved = ::realpath(folderOf(path).c_str(), nullptr);
    if (!resolved) return false;
    const std::filesystem::path realFolder(resolved);
    std::free(resolved);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporaryName(path);
        const int fd = make(name);
        if (fd >= 0) {
            recorded = (realFolder / std::filesystem::path(name).filename()).string();
            if (record::add(recorded, fd)) return true;
            const int error = errno;
            ::unlink(name.c_str());
            errno = error;
            return false;
        }
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

// Makes a new file for writing: `flags` is O_CREAT | O_EXCL for one at `path`, never through a
// link, or O_TMPFILE for an unnamed one in the folder `path`. A private one is the user's alone
// whatever the umask; a shared one gets `mode` less the umask. -1 and errno on failure.
int openNew(const std::filesystem::path& path, int flags, Access access, mode_t mode)
{
    if (access == Access::Private) {
        Result<FileDescriptor, RegularFile::OpenError> opened = RegularFile::openPrivate(path, O_WRONLY | flags);
        if (opened) return opened->release();
        errno = opened.error().notAFile() ? EINVAL : opened.error().error;
        return -1;
    }
    // The folder of an unnamed file may be a link of the user's.
    const int linkFlag = (flags & O_TMPFILE) == O_TMPFILE ? 0 : O_NOFOLLOW;
    return ::open(path.c_str(), O_WRONLY | O_CLOEXEC | linkFlag | flags, mode);
}

// Opens a new named temporary file beside `path`; -1 and errno on failure.
int createNamed(const std::filesystem::path& path, Access access, mode_t mode, std::string& name, std::string& recorded)
{
    int fd = -1;
    if (makeNamed(path, name, recorded, [&](const std::string& candidate) {
            fd = openNew(candidate, O_CREAT | O_EXCL, access, mode);
            return fd;
        }))
        return fd;
    const int error = errno;
    if (fd >= 0) ::close(fd);
    errno = error;
    return -1;
}

// Gives the unnamed file open as `fd` (behind `procPath`) a temporary name beside `path`; false and
// errno on failure.
bool linkNamed(int fd, const std::filesystem::path& procPath, const std::filesystem::path& path, std::string& name)
{
    std::string recorded;
    return makeNamed(path, name, recorded, [&](const std::string& candidate) {
        return ::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0 ? fd : -1;
    });
}

bool isTemporaryOf(const std::string& entry, const std::string& fileName)
{
    return entry.size() == fileName.size() + record::kTemporaryMark.size() + record::kSuffixDigits
           && entry.starts_with(fileName) && record::isTemporaryName(entry);
}

void syncFolder(const std::filesystem::path& path)
{
    // The rename itself becomes durable only once the folder is synced; a failure costs nothing
    // but that durability.
    const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

Result<Pending, std::string> Pending::create(const std::filesystem::path& destination, Access access)
{
    // An export that replaces a file keeps the permissions the user gave it (setuid and the like
    // aside); otherwise the kernel applies the umask to the mode, so Shared follows the user's
    // preference. A private file is 0600 whatever the umask.
    mode_t mode = 0666;
    bool keepMode = false;
    struct stat existing {};
    if (access == Access::Shared && ::stat(destination.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        mode = existing.st_mode & 0777;
        keepMode = true;
    }

    Pending pending;
    pending.m_destination = destination;
    if (!record::namedTemporariesForced())
        pending.m_fd = openNew(folderOf(destination), O_TMPFILE, access, mode);
    if (pending.m_fd >= 0) {
        pending.m_path = "/proc/self/fd/" + std::to_string(pending.m_fd);
        // Without /proc the file could neither be named later nor opened by another writer.
        if (::access(pending.m_path.c_str(), F_OK) != 0) {
            ::close(pending.m_fd);
            pending.m_fd = -1;
        }
    }
    if (pending.m_fd < 0) {
        // The file system has no unnamed files (FAT, some network and FUSE file systems).
        pending.m_fd = createNamed(destination, access, mode, pending.m_named, pending.m_recorded);
        if (pending.m_fd < 0) {
            const int error = errno;
            pending.m_named.clear();
            return unexpected(failure(destination, error));
        }
        pending.m_path = pending.m_named;
    }
    // fchmod, unlike open, is not cut by the umask: a kept mode is the old file's exactly.
    if (keepMode && ::fchmod(pending.m_fd, mode) != 0) return unexpected(failure(destination, errno));
    return pending;
}

Pending::Pending(Pending&& other) noexcept
    : m_destination(std::move(other.m_destination)), m_path(std::move(other.m_path)), m_named(std::exchange(other.m_named, {})),
      m_recorded(std::exchange(other.m_recorded, {})), m_fd(std::exchange(other.m_fd, -1))
{
}

Pending& Pending::operator=(Pending&& other) noexcept
{
    if (this != &other) {
        discard();
        m_destination = std::move(other.m_destination);
        m_path = std::move(other.m_path);
        m_named = std::exchange(other.m_named, {});
        m_recorded = std::exchange(other.m_recorded, {});
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

Pending::~Pending()
{
    discard();
}

void Pending::discard()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_named.empty()) {
        ::unlink(m_named.c_str());
        record::release();
    }
    m_named.clear();
    m_recorded.clear();
}

Result<void, std::string> Pending::append(std::string_view bytes)
{
    if (!writeAll(m_fd, bytes)) return unexpected(failure(m_destination, errno));
    return {};
}

Result<void, std::string> Pending::commit()
{
    const auto fail = [this](int error) -> Result<void, std::string> {
        discard();
        return unexpected(failure(m_destination, error));
    };
    if (m_fd < 0) return fail(EBADF);
    // A full disk may only show here (delayed allocation, network file systems).
    if (::fsync(m_fd) != 0) return fail(errno);
    // Written to for the last time: where there is no birth time, only the change time from now
    // on proves the file ours to a later start.
    if (!m_recorded.empty()) record::finished(m_recorded, m_fd);
    // A rename cannot take an unnamed file: it gets a temporary name first, for the moment
    // before the rename.
    if (m_named.empty() && !linkNamed(m_fd, m_path, m_destination, m_named)) {
        const int error = errno;
        m_named.clear();
        return fail(error);
    }
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0) return fail(errno);
    if (::rename(m_named.c_str(), m_destination.c_str()) != 0) return fail(errno);
    m_named.clear();
    m_recorded.clear();
    record::release();
    syncFolder(m_destination);
    return {};
}

Result<void, std::string> write(const std::filesystem::path& path, std::string_view bytes, Access access)
{
    Result<Pending, std::string> pending = Pending::create(path, access);
    if (!pending) return unexpected(pending.error());
    if (auto appended = pending->append(bytes); !appended) return appended;
    return pending->commit();
}

int removeStaleTemporaries(const std::filesystem::path& path)
{
    const std::string fileName = path.filename().string();
    std::error_code error;
    std::filesystem::directory_iterator entries(folderOf(path), error);
    if (error) return 0;
    int removed = 0;
    for (const std::filesystem::directory_entry& entry : entries) {
        if (!isTemporaryOf(entry.path().filename().string(), fileName)) continue;
        // Never a folder: only what a write of ours could have left.
        if (entry.is_directory(error) && !entry.is_symlink(error)) continue;
        if (std::filesystem::remove(entry.path(), error)) ++removed;
    }
    return removed;
}

}  // namespace AtomicFile
