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
#include <set>
#include <string>
#include <tuple>
#include <vector>

// The mounts of this process as /proc/self/mountinfo lists them: which file system a path is on,
// found from the path's text alone. Reading the table never touches the mounts themselves, so it
// answers for a share that no longer does (where a stat of the path would block for good).
class MountTable {
public:
    struct Mount {
        std::filesystem::path point;
        dev_t device = 0;
        bool operator==(const Mount& other) const = default;
        bool operator<(const Mount& other) const { return std::tie(device, point) < std::tie(other.device, other.point); }
    };

    // The table now; empty when /proc cannot be read.
    static MountTable current();
    // From mountinfo's text, for tests.
    static MountTable parse(const std::string& mountinfo);

    // The mount whose point is the longest prefix of `path` (absolute, without "." or "..";
    // links are not followed); none when no mount holds it.
    std::optional<Mount> mountOf(const std::filesystem::path& path) const;
    std::optional<dev_t> deviceOf(const std::filesystem::path& path) const;

private:
    std::vector<Mount> m_mounts;
};

// What the reader knows of the file systems its jobs touch, without touching them. Where a job was
// left stuck: the file system is held until the call comes back, and with `perFileSystem` such
// jobs it refuses further files at once, so a dead share costs one stuck thread, not one per
// file. Which answer: those a job came back from in time, and those given at the start (where the
// program keeps its data and temporaries). Jobs run in two lanes, each with a bound on the jobs
// that may be running or stuck in it at once, shared by the reader's queues: one for file systems
// known to answer and one for the rest, so that however many shares hang, files on answering ones
// keep threads of their own. Any thread.
class StuckFileSystems {
public:
    enum class Lane { Answering, Unknown };
    struct Bounds {
        std::size_t perFileSystem = 1;
        std::size_t unknownLane = 4;
        std::size_t answeringLane = 2;
    };

    explicit StuckFileSystems(Bounds bounds, const std::vector<MountTable::Mount>& answering = {});

    bool refuses(dev_t device) const;
    void hold(dev_t device);
    void release(dev_t device);

    // Known to answer, and holding no stuck job.
    bool answers(const MountTable::Mount& mount) const;
    void answered(const MountTable::Mount& mount);

    // A place in `lane` for a job about to run; false when all are taken. A job keeps a place
    // until it comes back, stuck or not (see placeOfStuck() for which).
    bool take(Lane lane);
    void leave(Lane lane);
    bool isFull(Lane lane) const;
    // A job with a place in `lane` was left stuck: its file system answers no longer. A job of the
    // answering lane moves its place to the other lane while that has one free, so that a share
    // that answered and then died keeps no place of the folders that still answer; the lanes'
    // bounds still cap the threads left behind. The lane whose place the job keeps now.
    Lane placeOfStuck(Lane lane);

private:
    std::size_t bound(Lane lane) const { return lane == Lane::Answering ? m_bounds.answeringLane : m_bounds.unknownLane; }

    mutable std::mutex m_mutex;
    std::map<dev_t, std::size_t> m_stuck;
    std::set<MountTable::Mount> m_answering;
    std::size_t m_taken[2] = {0, 0};
    Bounds m_bounds;
};

// What a media job on a worker thread tells the watchdog on the main thread: that it moves (its
// reads count beats), and which file system its next call touches (where it is blamed should that
// call never return). The reading code calls the static functions; on a thread running no watched
// job (the blocking forms, in tests and tools) they do nothing.
class MediaJobWatch {
public:
    using Lane = StuckFileSystems::Lane;

    MediaJobWatch(std::shared_ptr<StuckFileSystems> stuck, Lane lane) : m_stuck(std::move(stuck)), m_lane(lane), m_place(lane) {}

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

    // While it lives, the current job waits on a child process of its own (a converter) rather
    // than in a call of its own: a job given up then holds no file system, since a child's silence
    // alone says nothing of the file's folder (the child may wait on anything).
    class ChildWait {
    public:
        ChildWait();
        ~ChildWait();
        ChildWait(const ChildWait&) = delete;
        ChildWait& operator=(const ChildWait&) = delete;

    private:
        MediaJobWatch* m_watch;
        std::optional<MountTable::Mount> m_current;
    };

    enum class Step {
        Go,
        Stuck,      // the file system holds a stuck job: the job must not go there
        Elsewhere,  // a job in the answering lane reaches a file system not known to answer: it
                    // must stop and run again in the other lane (rerouted())
    };

    // The current job made progress.
    static void beat() noexcept;
    // The current job's next calls touch `mount`.
    static Step entering(const MountTable::Mount& mount);

    // On the worker, first: takes the job's place in its lane; false when the lane is full.
    bool begin();
    Lane lane() const { return m_lane; }
    // The file system not known to answer that stopped a job in the answering lane.
    std::optional<MountTable::Mount> rerouted() const;
    std::uint64_t beats() const { return m_beats.load(); }
    // The watchdog gave up on the job: its file system is held until the job comes back. The
    // file system held; none when it had come back meanwhile, had entered no file system yet, or
    // waited on a child (gaveUpOnAChild()).
    std::optional<MountTable::Mount> abandon();
    bool gaveUpOnAChild() const;
    // The job came back (from the worker, at its end): gives its place back, releases what
    // abandon() held, and counts the file systems it entered as answering when it was not given up.
    void finish();

private:
    std::shared_ptr<StuckFileSystems> m_stuck;
    const Lane m_lane;
    std::atomic<std::uint64_t> m_beats{0};
    mutable std::mutex m_mutex;
    // The lane whose place the job keeps: its own, or the other once left stuck (placeOfStuck()).
    Lane m_place;
    std::optional<MountTable::Mount> m_current;
    std::optional<MountTable::Mount> m_held;
    std::vector<MountTable::Mount> m_entered;
    bool m_began = false;
    std::optional<MountTable::Mount> m_rerouted;
    bool m_finished = false;
    bool m_abandoned = false;
    bool m_inChild = false;
    bool m_gaveUpOnAChild = false;
};
