/*
 * Tells which mount a path lies on, counts the jobs stuck on each device and the places taken in
 * each lane, and follows one job through the file systems it touches. A job takes its lane place
 * in begin(), runs inside a Scope so that code deep in its calls reaches its watch through the
 * thread, and names each mount to entering() before using it. abandon() then charges a stuck job
 * to its device, and finish() undoes that charge when the job returns. Watches call the shared
 * counts with their own mutex held, so the counts must not call back into a watch.
 */
#include "filetranscription/media/StuckFileSystems.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

namespace {

// Null outside a Scope: beat() and ChildWait then do nothing, and entering() lets the caller go
// on.
thread_local MediaJobWatch* t_watch = nullptr;

// mountinfo writes a blank, tab, newline and backslash in a path as \040, \011, \012 and \134.
std::string unescaped(const std::string& field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            // "/mnt/a\040b" becomes "/mnt/a b"; a backslash without three octal digits after it is
            // kept as it stands.
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool holds(const std::string& point, const std::string& path)
{
    // The root needs its own case: in "/mnt" the character after "/" is "m", not the slash the
    // test below asks for.
    if (point == "/") return true;
    // "/mnt/a" holds "/mnt/a" and "/mnt/a/x" but not "/mnt/ab".
    return path.size() >= point.size() && path.compare(0, point.size(), point) == 0
           && (path.size() == point.size() || path[point.size()] == '/');
}

}  // namespace

MountTable MountTable::current()
{
    std::ifstream in("/proc/self/mountinfo");
    return parse(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

MountTable MountTable::parse(const std::string& mountinfo)
{
    MountTable table;
    std::istringstream lines(mountinfo);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id, parent, numbers, root, point;
        if (!(fields >> id >> parent >> numbers >> root >> point)) continue;
        unsigned major = 0, minor = 0;
        if (std::sscanf(numbers.c_str(), "%u:%u", &major, &minor) != 2) continue;
        // Unescaped only after the line is split, or a blank in the path would cut it in two. The
        // file's order is kept, since mountOf() relies on it.
        table.m_mounts.push_back({unescaped(point), makedev(major, minor)});
    }
    return table;
}

std::optional<MountTable::Mount> MountTable::mountOf(const std::filesystem::path& path) const
{
    // Compared as text, without following links: a link is placed on the mount it stands in, not
    // the one it leads to.
    const std::string text = path.string();
    const Mount* found = nullptr;
    // Listed in the order mounted: of two at one point, the later one is the one seen.
    for (const Mount& mount : m_mounts) {
        const std::string& point = mount.point.native();
        // The longest point wins: for "/mnt/nas/a.mp3", "/mnt/nas" beats "/mnt" and "/". Equal
        // lengths pass, so the later mount replaces the earlier.
        if (!holds(point, text) || (found && point.size() < found->point.native().size())) continue;
        found = &mount;
    }
    if (!found) return std::nullopt;
    return *found;
}

std::optional<dev_t> MountTable::deviceOf(const std::filesystem::path& path) const
{
    const std::optional<Mount> mount = mountOf(path);
    if (!mount) return std::nullopt;
    return mount->device;
}

StuckFileSystems::StuckFileSystems(Bounds bounds, const std::vector<MountTable::Mount>& answering)
    : m_answering(answering.begin(), answering.end()), m_bounds(bounds)
{
}

bool StuckFileSystems::refuses(dev_t device) const
{
    const std::lock_guard lock(m_mutex);
    const auto it = m_stuck.find(device);
    return it != m_stuck.end() && it->second >= m_bounds.perFileSystem;
}

void StuckFileSystems::hold(dev_t device)
{
    const std::lock_guard lock(m_mutex);
    ++m_stuck[device];
}

void StuckFileSystems::release(dev_t device)
{
    const std::lock_guard lock(m_mutex);
    const auto it = m_stuck.find(device);
    if (it == m_stuck.end()) return;
    // Erased at zero because answers() looks for the entry itself, not its count.
    if (--it->second == 0) m_stuck.erase(it);
}

bool StuckFileSystems::answers(const MountTable::Mount& mount) const
{
    const std::lock_guard lock(m_mutex);
    // Having answered once isn't enough: one job stuck on the device suspends this for every mount
    // of it, until the last is released.
    return m_answering.count(mount) > 0 && m_stuck.count(mount.device) == 0;
}

void StuckFileSystems::answered(const MountTable::Mount& mount)
{
    const std::lock_guard lock(m_mutex);
    m_answering.insert(mount);
}

bool StuckFileSystems::take(Lane lane)
{
    const std::lock_guard lock(m_mutex);
    std::size_t& taken = m_taken[static_cast<int>(lane)];
    // Tested and counted under one lock, so two threads can't both take the last place.
    if (taken >= bound(lane)) return false;
    ++taken;
    return true;
}

void StuckFileSystems::leave(Lane lane)
{
    const std::lock_guard lock(m_mutex);
    std::size_t& taken = m_taken[static_cast<int>(lane)];
    if (taken > 0) --taken;
}

bool StuckFileSystems::isFull(Lane lane) const
{
    const std::lock_guard lock(m_mutex);
    return m_taken[static_cast<int>(lane)] >= bound(lane);
}

StuckFileSystems::Lane StuckFileSystems::placeOfStuck(Lane lane)
{
    const std::lock_guard lock(m_mutex);
    std::size_t& answering = m_taken[static_cast<int>(Lane::Answering)];
    std::size_t& unknown = m_taken[static_cast<int>(Lane::Unknown)];
    // With one place taken in each lane and room in Unknown, the counts go from 1 and 1 to 0 and
    // 2. The caller must later leave the lane returned here.
    if (lane != Lane::Answering || answering == 0 || unknown >= bound(Lane::Unknown)) return lane;
    --answering;
    ++unknown;
    return Lane::Unknown;
}

MediaJobWatch::Scope::Scope(MediaJobWatch& watch) : m_previous(t_watch) { t_watch = &watch; }

MediaJobWatch::Scope::~Scope() { t_watch = m_previous; }

MediaJobWatch::ChildWait::ChildWait() : m_watch(t_watch)
{
    if (!m_watch) return;
    const std::lock_guard lock(m_watch->m_mutex);
    // The mount is set aside while the child runs, so a job given up meanwhile isn't charged to
    // it; the destructor puts it back.
    m_current = std::exchange(m_watch->m_current, std::nullopt);
    m_watch->m_inChild = true;
}

MediaJobWatch::ChildWait::~ChildWait()
{
    if (!m_watch) return;
    const std::lock_guard lock(m_watch->m_mutex);
    m_watch->m_current = m_current;
    m_watch->m_inChild = false;
}

void MediaJobWatch::beat() noexcept
{
    if (t_watch) t_watch->m_beats.fetch_add(1, std::memory_order_relaxed);
}

MediaJobWatch::Step MediaJobWatch::entering(const MountTable::Mount& mount)
{
    MediaJobWatch* watch = t_watch;
    if (!watch) return Step::Go;
    const std::lock_guard lock(watch->m_mutex);
    watch->m_beats.fetch_add(1, std::memory_order_relaxed);
    // Asked before the lane, so a device at its bound gives Stuck rather than sending the job to
    // the other lane.
    if (watch->m_stuck->refuses(mount.device)) return Step::Stuck;
    if (watch->m_lane == Lane::Answering && !watch->m_stuck->answers(mount)) {
        watch->m_rerouted = mount;
        return Step::Elsewhere;
    }
    watch->m_current = mount;
    // Each mount is kept once; finish() reports these as answering.
    if (std::find(watch->m_entered.begin(), watch->m_entered.end(), mount) == watch->m_entered.end()) watch->m_entered.push_back(mount);
    return Step::Go;
}

bool MediaJobWatch::begin()
{
    const std::lock_guard lock(m_mutex);
    m_began = m_stuck->take(m_lane);
    return m_began;
}

std::optional<MountTable::Mount> MediaJobWatch::rerouted() const
{
    const std::lock_guard lock(m_mutex);
    return m_rerouted;
}

std::optional<MountTable::Mount> MediaJobWatch::abandon()
{
    const std::lock_guard lock(m_mutex);
    // A second call must not charge the device twice, and a finished job would never release the
    // charge.
    if (m_finished || m_abandoned) return std::nullopt;
    m_abandoned = true;
    if (m_inChild) {
        m_gaveUpOnAChild = true;
        return std::nullopt;
    }
    if (m_current) {
        // Kept apart from m_current, which changes if the job wakes and goes on: finish() must
        // release the very device charged here.
        m_held = m_current;
        m_stuck->hold(m_held->device);
        if (m_began) m_place = m_stuck->placeOfStuck(m_place);
    }
    return m_held;
}

bool MediaJobWatch::gaveUpOnAChild() const
{
    const std::lock_guard lock(m_mutex);
    return m_gaveUpOnAChild;
}

void MediaJobWatch::finish()
{
    const std::lock_guard lock(m_mutex);
    m_finished = true;
    // m_place, not m_lane: abandon() may have moved the job's place. Clearing m_began and m_held
    // keeps a repeated call from giving anything back twice.
    if (m_began) m_stuck->leave(m_place);
    m_began = false;
    if (m_held) m_stuck->release(m_held->device);
    m_held.reset();
    // A job that came back only after it was given up may have been ended by an unmount: that
    // says nothing of the file system now there.
    if (!m_abandoned)
        for (const MountTable::Mount& mount : m_entered) m_stuck->answered(mount);
}
