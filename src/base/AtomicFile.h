#pragma once

#include "base/Result.h"

#include <filesystem>
#include <string>
#include <string_view>

// Whole-file replacement that never leaves a partial file under the final name. Qt-free.
namespace AtomicFile {

enum class Access {
    Private,  // 0600: the user's own text (history, settings, speech)
    Shared,   // 0666 less the umask: files the user exports for others to read
};

// Writes `bytes` to a new temporary file beside `path` (created exclusively, never through a
// symbolic link), checks every write, syncs it and renames it over `path`. On any failure
// (full disk, file size limit, no permission) the old file stays as it was, the temporary file is
// removed, and the error is "<file name>: <the system's reason>".
Result<void, std::string> write(const std::filesystem::path& path, std::string_view bytes, Access access);

}  // namespace AtomicFile
