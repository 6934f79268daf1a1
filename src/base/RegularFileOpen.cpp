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

namespace {

// A file of the user's own, not shared under another name: its mode is ours to set.
bool isOwnPrivateCandidate(const struct stat& info)
{
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && info.st_nlink <= 1;
}

// Gives the file at `path` (reached without following a link) back to its owner, 0600, when it is
// one of ours whose mode keeps the owner out. The file is held by a path-only descriptor from the
// look to the change, so a file swapped in meanwhile is never the one changed.
bool mendOwnerAccess(const std::filesystem::path& path)
{
    const FileDescriptor held(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!held || ::fstat(held.get(), &info) != 0 || !isOwnPrivateCandidate(info) || info.st_nlink != 1) return false;
    // fchmod refuses a path-only descriptor; its /proc name reaches that very file, not a link.
    return ::chmod(descriptorPath(held).c_str(), kPrivateMode) == 0;
}

}  // namespace

Result<FileDescriptor, OpenError> openPrivate(const std::filesystem::path& path, int flags)
{
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    // An unnamed file is made in the folder `path` names, which may be a link of the user's.
    const Links links = unnamed ? Links::Follow : Links::Refuse;
    Result<FileDescriptor, OpenError> opened = open(path, flags, links, kPrivateMode);
    if (!opened && opened.error().error == EACCES && !unnamed && mendOwnerAccess(path)) opened = open(path, flags, links, kPrivateMode);
    if (!opened) return opened;
    // fchmod, unlike open, is not cut by the umask. A file system without modes (FAT) refuses it,
    // and the file serves all the same.
    struct stat info {};
    if (::fstat(opened->get(), &info) == 0 && isOwnPrivateCandidate(info) && (info.st_mode & 07777) != kPrivateMode)
        (void)::fchmod(opened->get(), kPrivateMode);
    return opened;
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
