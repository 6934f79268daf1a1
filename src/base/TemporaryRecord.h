#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace AtomicFile {

// A written-down list of the named temporary files of AtomicFile::Pending (the fallback where a
// file system has no unnamed files: FAT, network and FUSE mounts), so that what a killed process
// left behind, anywhere, is found and removed at a later start: nothing of the user's text stays
// under a name.
//
// Each entry holds, beside the real path, what proves the file ours: its device and inode, and its
// birth time (where the file system keeps one) and its change time once finished (written down
// again after its last write). A leftover is removed only when the file at that path, reached
// without following any link, still has all of them; where there is no birth time, one killed
// between its last write and that entry proves nothing and is kept on disk. A name
// alone proves nothing (a user's "report.txt.tmp-0123456789abcdef" is not ours), so entries of
// older runs that hold a name only are forgotten, never acted on.
//
// Construction opens the record without blocking (a FIFO in its place cannot hang it) and reads
// it under a size cap checked before reading; a record that is not a regular file of ours, is over
// the cap or holds too many entries is set aside, never trusted. It touches no recorded path: the
// leftovers go in sweep(), which the caller runs off the GUI thread with each entry's file-system
// calls under a deadline. From construction until destruction every named temporary of this
// process is recorded. One at a time, made before any write and while no other process uses the
// record: the application holds one for its whole life, under its single-instance lock. Without
// one, nothing is recorded. Thread-safe.
class TemporaryRecord final {
public:
    // At most this much of a record is read: more is no record of ours.
    static constexpr std::size_t kMaxBytes = 1 << 20;
    static constexpr std::size_t kMaxEntries = 4096;
    // An entry whose folder stays unreachable (a stick never plugged in again) is forgotten once
    // both hold: this many starts could not reach it, and it was made this long ago.
    static constexpr unsigned kExpiryStarts = 10;
    static constexpr std::int64_t kExpirySeconds = 30 * 24 * 3600;
    // Entries past this many stall at one sweep are kept untried, as are those on a device that
    // stalled: a dead share costs one deadline, not one per entry.
    static constexpr std::size_t kMaxStalls = 2;
    // An entry whose file system stalled is not tried again at later starts until its mount has
    // changed or this long has passed: each try leaves a process stuck there.
    static constexpr std::int64_t kStallRetrySeconds = 24 * 3600;

    struct Entry;  // one recorded temporary, as read back

    explicit TemporaryRecord(const std::filesystem::path& recordFile);
    ~TemporaryRecord();
    TemporaryRecord(const TemporaryRecord&) = delete;
    TemporaryRecord& operator=(const TemporaryRecord&) = delete;

    // False when no record could be opened or made: nothing is recorded then.
    bool isKept() const { return m_kept; }
    // Why the file in the record's place was set aside ("<reason>"), or empty. Set aside under
    // "<record>.set-aside", replacing an earlier one.
    const std::string& setAsideReason() const { return m_setAside; }
    // Entries read at construction, still to be swept.
    std::size_t entriesToSweep() const;

    enum class Leftover {
        Removed,      // ours, and removed
        Gone,         // nothing there any more (renamed into place, removed by hand)
        Unreachable,  // its folder is not there now (an unplugged stick): kept for a later start
        NotOurs,      // something else stands there, or a link on the way: left alone, forgotten
    };
    struct Sweep {
        std::size_t removed = 0;
        std::size_t notOurs = 0;
        std::size_t kept = 0;        // unreachable or stalled, for a later start
        std::size_t expired = 0;     // unreachable for too long: forgotten
        std::size_t nameOnly = 0;    // entries of older runs without identity: forgotten
        std::vector<std::string> stalled;  // paths whose file system did not answer in time
        std::size_t stalledBefore = 0;     // kept untried: on a mount that stalled at an earlier start
        bool stopped = false;        // stop was raised before every entry was looked at
    };
    // Runs check() on one entry (its line in the record), where a check that blocks for good
    // cannot hold the program; none when it did not answer in time (or stop was raised).
    using Runner = std::function<std::optional<Leftover>(const std::string& entry)>;
    // Looks at the leftover one entry names and removes it when it proves ours; an entry that is
    // not one of ours names nothing. Blocks for as long as the file system takes.
    static Leftover check(std::string_view entry);

    // Removes the leftovers of earlier runs that prove to be ours, each check through `run`, and
    // writes down what is kept. Blocks: call it off the GUI thread, once. Stops between entries
    // once `stop` is raised; what was not looked at stays recorded as it was.
    Sweep sweep(const Runner& run, const std::atomic<bool>& stop);

private:
    std::vector<Entry> m_entries;
    bool m_kept = false;
    std::string m_setAside;
};

// For tests: every Pending file takes the named fallback, as on a file system without unnamed
// files.
void forceNamedTemporaries(bool force);
// For tests: every file is identified as on a file system without birth times (FAT, FUSE, most
// network shares).
void ignoreBirthTimes(bool ignore);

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
// Writes down the file just made at `realPath` (its folder's path without links) and open as
// `fd`, with what proves it ours; false (errno set) when a kept record cannot take it.
bool add(const std::string& realPath, int fd);
// The file added as `realPath` has had its last write: its entry is written down again with the
// change time that proves it ours from now on.
void finished(const std::string& realPath, int fd);
// One added name is gone again (renamed into place, or removed).
void release();

}  // namespace record
}  // namespace AtomicFile
