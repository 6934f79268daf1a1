#include "platform/process/ScratchFolder.h"

#include "base/FileDescriptor.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ScratchFolder {
namespace {

// The start time of a process in clock ticks since boot (field 22 of /proc/<pid>/stat): with the
// pid it names one process, whatever pid reuse happens later. None when no such process runs,
// a zombie (state Z, or X) included: it has ended and will write nothing more, only its parent has
// not reaped it yet.
std::optional<unsigned long long> startTime(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    // The command name (field 2) may hold spaces and parentheses: count from its last ')'.
    std::size_t at = line.rfind(')');
    if (at == std::string::npos || at + 2 >= line.size()) return std::nullopt;
    if (const char state = line[at + 2]; state == 'Z' || state == 'X') return std::nullopt;
    for (int field = 2; field < 22; ++field) {
        at = line.find(' ', at + 1);
        if (at == std::string::npos) return std::nullopt;
    }
    unsigned long long ticks = 0;
    const char* first = line.data() + at + 1;
    if (std::from_chars(first, line.data() + line.size(), ticks).ec != std::errc()) return std::nullopt;
    return ticks;
}

std::string folderName(pid_t pid, unsigned long long ticks) { return std::to_string(pid) + "-" + std::to_string(ticks); }

// A process folder's name read back: "<pid>-<ticks>", digits only.
std::optional<std::pair<pid_t, unsigned long long>> parseFolderName(std::string_view name)
{
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == name.size()) return std::nullopt;
    int pid = 0;
    unsigned long long ticks = 0;
    const char* end = name.data() + name.size();
    auto [pidEnd, pidError] = std::from_chars(name.data(), name.data() + dash, pid);
    auto [ticksEnd, ticksError] = std::from_chars(name.data() + dash + 1, end, ticks);
    if (pidError != std::errc() || pidEnd != name.data() + dash || ticksError != std::errc() || ticksEnd != end || pid <= 0)
        return std::nullopt;
    return std::pair<pid_t, unsigned long long>{pid, ticks};
}

// Opens a folder of ours (never through a link), making it first when `create`; sets its mode to
// the user's alone, which also gives back what an odd umask took from the owner (the right to
// make files in it under umask 277). An invalid descriptor when it is missing, a link or someone
// else's.
FileDescriptor openOwnFolder(int at, const char* name, bool create)
{
    if (create && ::mkdirat(at, name, 0700) != 0 && errno != EEXIST) return {};
    FileDescriptor folder(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return {};
    struct stat info {};
    if (::fstat(folder.get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return {};
    if ((info.st_mode & 07777) != 0700 && ::fchmod(folder.get(), 0700) != 0) return {};
    return folder;
}

// The process folders this process made, removed at its normal end where they are empty; what is
// still in one is left to removeStale() at a later start.
class MadeFolders final {
public:
    void add(std::filesystem::path folder)
    {
        const std::lock_guard lock(m_mutex);
        if (std::find(m_folders.cbegin(), m_folders.cend(), folder) == m_folders.cend()) m_folders.push_back(std::move(folder));
    }
    ~MadeFolders()
    {
        if (::getpid() != m_owner) return;  // a forked child ending through exit()
        for (const std::filesystem::path& folder : m_folders) ::rmdir(folder.c_str());
    }

private:
    const pid_t m_owner = ::getpid();
    std::mutex m_mutex;
    std::vector<std::filesystem::path> m_folders;
};

// Made on first use and destroyed at exit, like any static.
MadeFolders& madeFolders()
{
    static MadeFolders folders;
    return folders;
}

std::vector<std::string> entries(int folder)
{
    std::vector<std::string> names;
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return names;
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

}  // namespace

std::filesystem::path defaultRoot()
{
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) folder = "/tmp";
    return folder / (std::string(kFilePrefix) + std::to_string(::geteuid()));
}

std::optional<std::filesystem::path> ofThisProcess(const std::filesystem::path& root)
{
    const auto ticks = startTime(::getpid());
    if (!ticks) return std::nullopt;
    const FileDescriptor rootFolder = openOwnFolder(AT_FDCWD, root.c_str(), true);
    if (!rootFolder) return std::nullopt;
    const std::string name = folderName(::getpid(), *ticks);
    if (!openOwnFolder(rootFolder.get(), name.c_str(), true)) return std::nullopt;
    madeFolders().add(root / name);
    return root / name;
}

std::filesystem::path socketFolderPath()
{
    // The runtime folder only when no one else can rename or replace what is in it.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        const FileDescriptor folder(::open(runtime, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat info {};
        if (folder && ::fstat(folder.get(), &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 022) == 0)
            return std::filesystem::path(runtime) / "parlanscribe";
    }
    return defaultRoot();
}

std::optional<std::filesystem::path> socketFolder()
{
    const std::filesystem::path folder = socketFolderPath();
    const FileDescriptor parent(::open(folder.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent || !openOwnFolder(parent.get(), folder.filename().c_str(), true)) return std::nullopt;
    return folder;
}

std::size_t removeStale(const std::filesystem::path& root)
{
    const FileDescriptor rootFolder = openOwnFolder(AT_FDCWD, root.c_str(), false);
    if (!rootFolder) return 0;
    std::size_t removed = 0;
    for (const std::string& name : entries(rootFolder.get())) {
        const auto owner = parseFolderName(name);
        if (!owner) continue;
        const auto ticks = startTime(owner->first);
        if (ticks && *ticks == owner->second) continue;  // that process still runs
        const FileDescriptor folder = openOwnFolder(rootFolder.get(), name.c_str(), false);
        if (!folder) continue;
        for (const std::string& file : entries(folder.get())) {
            if (!file.starts_with(kFilePrefix)) continue;
            struct stat info {};
            if (::fstatat(folder.get(), file.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
            if (::unlinkat(folder.get(), file.c_str(), 0) == 0) ++removed;
        }
        // Fails, and leaves the folder, when anything else is in it.
        ::unlinkat(rootFolder.get(), name.c_str(), AT_REMOVEDIR);
    }
    return removed;
}

}  // namespace ScratchFolder
