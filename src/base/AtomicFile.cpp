#include "base/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {

namespace {

std::string failure(const std::filesystem::path& path, int error)
{
    return path.filename().string() + ": " + std::strerror(error);
}

// A fresh "<name>.tmp-XXXXXXXX" beside `path`, opened for writing; -1 and errno on failure.
int createTemporary(const std::filesystem::path& path, mode_t mode, std::string& temporary)
{
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        temporary = path.string() + ".tmp-" + suffix;
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

void syncFolder(const std::filesystem::path& path)
{
    // The rename itself becomes durable only once the folder is synced; a failure costs nothing
    // but that durability.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

Result<void, std::string> write(const std::filesystem::path& path, std::string_view bytes, Access access)
{
    std::string temporary;
    // The kernel applies the umask to the mode, so Shared follows the user's preference.
    const int fd = createTemporary(path, access == Access::Private ? 0600 : 0666, temporary);
    if (fd < 0) return unexpected(failure(path, errno));

    const auto fail = [&](int error) -> Result<void, std::string> {
        if (fd >= 0) ::close(fd);
        ::unlink(temporary.c_str());
        return unexpected(failure(path, error));
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(n < 0 ? errno : EIO);
        written += static_cast<std::size_t>(n);
    }
    // A full disk may only show here (delayed allocation, network file systems).
    if (::fsync(fd) != 0) return fail(errno);
    const int closed = ::close(fd);
    if (closed != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return unexpected(failure(path, error));
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return unexpected(failure(path, error));
    }
    syncFolder(path);
    return {};
}

}  // namespace AtomicFile
