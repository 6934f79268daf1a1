#pragma once

#include "base/FileDescriptor.h"
#include "base/Result.h"

#include <filesystem>
#include <string>
#include <sys/types.h>

// Opening a file that should be a regular one when another program or the user can put something
// else in its place: a FIFO or a device would hang a blocking open or read for good, and a
// symbolic link would carry a write of ours to a file that is not ours. Qt-free.
namespace RegularFile {

enum class Links {
    Follow,  // a link the user made to the file is theirs to make (a document, a settings file)
    Refuse,  // the file is ours alone (a lock, a record): a link in its place fails with ELOOP
};

struct OpenError {
    int error = 0;  // errno of the failed open, or EISDIR for a folder; 0: no regular file
    bool notAFile() const { return error == 0; }
    std::string reason() const;  // the system's text, or "not a regular file"
};

// Opens `path` with `flags` (O_RDONLY, O_RDWR | O_CREAT, …; `mode` for a file it creates) without
// blocking and keeps it only when it is a regular file. The descriptor blocks again from then on
// and is closed on exec.
Result<FileDescriptor, OpenError> open(const std::filesystem::path& path, int flags, Links links = Links::Follow,
                                       mode_t mode = 0600);

// The mode of every file the program makes for the user alone.
inline constexpr mode_t kPrivateMode = 0600;

// Opens or makes a file of the program's own (a lock, a record, a temporary, a download) as open()
// does, never through a link, and leaves it the user's alone: 0600 whatever the umask (which can
// only take from the mode a file is made with, the owner's own rights too under umask 277), an
// existing one of the user's included. One whose mode keeps the user out is mended before it is
// opened, so that a start under an odd umask never locks the next one out. Only a regular file the
// user owns with one name (or none yet: O_TMPFILE, where `path` is the folder) is ever changed.
Result<FileDescriptor, OpenError> openPrivate(const std::filesystem::path& path, int flags);

// Reads the whole of a regular file opened as above.
Result<std::string, OpenError> readAll(const std::filesystem::path& path, Links links = Links::Follow);

// A path that opens the very file `fd` holds, for a library that opens files by name itself.
inline std::filesystem::path descriptorPath(const FileDescriptor& fd) { return "/proc/self/fd/" + std::to_string(fd.get()); }

}  // namespace RegularFile
