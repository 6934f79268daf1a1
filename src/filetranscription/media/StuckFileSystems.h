#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The mounts of this process as /proc/self/mountinfo lists them: which file system a path is on,
// found from the path's text alone. Reading the table never touches the mounts themselves, so it
// answers for a share that no longer does (where a stat of the path would block for good).
class MountTable {
public:
    // The table now; empty when /proc cannot be read.
    static MountTable current();
    // From mountinfo's text, for tests.
    static MountTable parse(const std::string& mountinfo);

    // The device of the mount whose point is the longest prefix of `path` (absolute, without
    // "." or ".."; links are not followed); none when no mount holds it.
    std::optional<dev_t> deviceOf(const std::filesystem::path& path) const;

private:
    struct Mount {
        std::filesystem::path point;
        dev_t device = 0;
    };
    std::vector<Mount> m_mounts;
};

// The file systems where media jobs were left stuck: a job that did not return by its deadline
// holds its file system here until its call comes back. A file system with `perFileSystem` such
// jobs refuses further files at once, so a dead share costs one stuck thread, not one per file.
// Any thread.
class StuckFileSystems {
public:
    explicit StuckFileSystems(std::size_t perFileSystem) : m_perFileSystem(perFileSystem) {}

    bool refuses(dev_t device) const;
    void hold(dev_t device);
    void release(dev_t device);

private:
    mutable std::mutex m_mutex;
    std::map<dev_t, std::size_t> m_stuck;
    std::size_t m_perFileSystem;
};

// What a media job on a worker thread tells the watchdog on the main thread: that it moves (its
// reads count beats), and which file system its next call touches (where it is blamed should that
// call never return). The reading code calls the static functions; on a thread running no watched
// job (the blocking forms, in tests and tools) they do nothing.
class MediaJobWatch {
public:
    explicit MediaJobWatch(std::shared_ptr<StuckFileSystems> stuck) : m_stuck(std::move(stuck)) {}

    // Makes `watch` the current thread's job while it lives.
    class Scope {
    public:
        explicit Scope(MediaJobWatch& watch);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        MediaJobWatch* m_previous;
    };

    // The current job made progress.
    static void beat() noexcept;
    // The current job's next calls touch `device`; false when that file system is stuck already,
    // and the job must not go there.
    static bool entering(dev_t device);

    std::uint64_t beats() const { return m_beats.load(); }
    // The watchdog gave up on the job: its file system is held until the job comes back. True
    // when the job had not come back yet (false: it finished meanwhile, nothing is held).
    bool abandon();
    // The job came back (from the worker, at its end): releases what abandon() held.
    void finish();

private:
    std::shared_ptr<StuckFileSystems> m_stuck;
    std::atomic<std::uint64_t> m_beats{0};
    std::mutex m_mutex;
    std::optional<dev_t> m_device;
    std::optional<dev_t> m_held;
    bool m_finished = false;
    bool m_abandoned = false;
};
