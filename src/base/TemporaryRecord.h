#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace AtomicFile {

// A written-down list of the named temporary files of AtomicFile::Pending (the fallback where a
// file system has no unnamed files: FAT, network and FUSE mounts). Each name is written down
// before its file is made, so what a killed process left behind, anywhere, is found and removed
// at the next start: nothing of the user's text stays under a name.
//
// Construction first removes the files the record names (those of an earlier run); from then
// until destruction every named temporary of this process is recorded. Names in folders that are
// gone (a stick unplugged) stay recorded for a later start. One at a time, made before any write
// and while no other process uses the record: the application holds one for its whole life,
// under its single-instance lock. Without one, nothing is recorded. Thread-safe.
class TemporaryRecord final {
public:
    explicit TemporaryRecord(const std::filesystem::path& recordFile);
    ~TemporaryRecord();
    TemporaryRecord(const TemporaryRecord&) = delete;
    TemporaryRecord& operator=(const TemporaryRecord&) = delete;

    // False when the record file could not be opened: nothing is recorded then.
    bool isKept() const { return m_kept; }
    // How many files of earlier runs construction removed.
    std::size_t removedAtStart() const { return m_removed; }

private:
    bool m_kept = false;
    std::size_t m_removed = 0;
};

// For tests: every Pending file takes the named fallback, as on a file system without unnamed
// files.
void forceNamedTemporaries(bool force);

// Writes all of `bytes` to `fd`, through short writes and interruptions; false with errno set
// (EIO where the file took nothing) otherwise.
bool writeAll(int fd, std::string_view bytes);

namespace record {

// For Pending: the mark between a file's name and the 16 hex digits of its temporaries.
inline constexpr std::string_view kTemporaryMark = ".tmp-";
inline constexpr std::size_t kSuffixDigits = 16;

// "<anything>.tmp-<16 lower-case hex digits>".
bool isTemporaryName(std::string_view fileName);
bool namedTemporariesForced();
// Writes `path` down before its file is made; false (errno set) when a kept record cannot take it.
bool add(const std::string& path);
// One added name is gone again (renamed into place, removed, or never made).
void release();

}  // namespace record
}  // namespace AtomicFile
