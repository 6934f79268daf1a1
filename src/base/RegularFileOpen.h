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

// Reads the whole of a regular file opened as above.
Result<std::string, OpenError> readAll(const std::filesystem::path& path, Links links = Links::Follow);

// A path that opens the very file `fd` holds, for a library that opens files by name itself.
inline std::filesystem::path descriptorPath(const FileDescriptor& fd) { return "/proc/self/fd/" + std::to_string(fd.get()); }

}  // namespace RegularFile
