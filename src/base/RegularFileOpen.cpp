#include "base/RegularFileOpen.h"

#include "base/EnglishMessages.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFile {

std::string OpenError::reason() const
{
    return notAFile() ? std::string("not a regular file") : englishErrorText(error);
}

Result<FileDescriptor, OpenError> open(const std::filesystem::path& path, int flags, Links links, mode_t mode)
{
    // Non-blocking, so that a FIFO with no writer (or one with no reader, for writing) answers at once.
    const int linkFlag = links == Links::Refuse ? O_NOFOLLOW : 0;
    FileDescriptor fd(::open(path.c_str(), flags | linkFlag | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
    if (!fd) return unexpected(OpenError{errno == ENXIO ? 0 : errno});  // ENXIO: a FIFO without a reader
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return unexpected(OpenError{errno});
    if (S_ISDIR(info.st_mode)) return unexpected(OpenError{EISDIR});
    if (!S_ISREG(info.st_mode)) return unexpected(OpenError{0});
    // A regular file never blocks anyway; cleared so that later readers see a plain descriptor.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

Result<std::string, OpenError> readAll(const std::filesystem::path& path, Links links)
{
    Result<FileDescriptor, OpenError> opened = open(path, O_RDONLY, links);
    if (!opened) return unexpected(opened.error());
    std::string bytes;
    char piece[1 << 16];
    while (true) {
        const ssize_t n = ::read(opened->get(), piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return unexpected(OpenError{errno});
        if (n == 0) return bytes;
        bytes.append(piece, std::size_t(n));
    }
}

}  // namespace RegularFile
