#pragma once

#include "base/Result.h"

#include <filesystem>
#include <string>
#include <string_view>

// Whole-file replacement that never leaves a partial file under the final name. Qt-free.
namespace AtomicFile {

enum class Access {
    Private,  // 0600: the user's own text (history, settings, speech)
    Shared,   // a file the user exports for others to read: a replaced file's permissions stay,
              // a new one gets 0666 less the umask
};

// A new file beside `destination` that takes its place only when commit() succeeds; dropping it
// uncommitted discards it. Where the file system allows (O_TMPFILE) it has no name until the
// commit, so a process that dies mid-way leaves nothing behind; elsewhere it is
// "<name>.tmp-<16 hex digits>", written down in the TemporaryRecord (when one is kept) with what
// proves it ours as soon as it is made, before anything is written to it, and again after its last
// write, so that a later start finds and removes it. An uncommitted one also serves as
// scratch space that vanishes with its owner. One thread at a time.
class Pending final {
public:
    // Created exclusively, never through a symbolic link. The error is "<file name>: <reason>".
    static Result<Pending, std::string> create(const std::filesystem::path& destination, Access access);

    Pending(Pending&& other) noexcept;
    Pending& operator=(Pending&& other) noexcept;
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending();

    // A path that opens this very file, for a writer or reader of its own (a library, a child
    // process's output): "/proc/self/fd/<n>" while it has no name. Valid while this object lives.
    const std::filesystem::path& path() const { return m_path; }
    int descriptor() const { return m_fd; }

    // Appends through the descriptor, checking every write.
    Result<void, std::string> append(std::string_view bytes);
    // Syncs the file and renames it over the destination; afterwards the object holds nothing. On
    // failure the destination stays as it was and the file is discarded.
    Result<void, std::string> commit();

private:
    Pending() = default;
    void discard();

    std::filesystem::path m_destination;
    std::filesystem::path m_path;
    std::string m_named;  // the fallback's own name; empty while the file has none
    std::string m_recorded;  // its name in the record, when it was made with one
    int m_fd = -1;
};

// Writes `bytes` to a Pending file beside `path`, checks every write, syncs it and renames it over
// `path`. On any failure (full disk, file size limit, no permission) the old file stays as it was,
// no temporary file stays behind, and the error is "<file name>: <the system's reason>".
Result<void, std::string> write(const std::filesystem::path& path, std::string_view bytes, Access access);

// Removes the temporary files beside `path` that an interrupted write of it left (a process that
// was killed between naming and renaming one); returns how many. Only for files this process alone
// writes, at a moment when none of its writes is under way.
int removeStaleTemporaries(const std::filesystem::path& path);

}  // namespace AtomicFile
