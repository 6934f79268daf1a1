// The server of StallingShare, in a process of its own: a process with a thread stuck in a request
// to a mount can never finish dying, so the test's own process must not serve it.
//   stalling-share-server MOUNTPOINT BACKING-FOLDER PARENT-PID
// Passes every call through to BACKING-FOLDER. Reads commands from standard input, one a line,
// and answers each with "ok" once in force:
//   stall     calls that change the folder or its files (and flush, fsync) answer no more
//   slow MS   each such call answers after MS milliseconds
//   stall all, slow MS all
//             the same for every call, look-ups and reads included
//   stall all when opened NAME, stall all when closed NAME
//             every call stalls once a file named NAME has been opened (closed); that call
//             still answers
//   answer    every call answers at once again
// Prints "mounted" once mounted; at the end of standard input it answers what waits, unmounts
// and ends.
#define FUSE_USE_VERSION 34
#include <fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

namespace {

std::string g_backing;
std::atomic<bool> g_stalled{false};
std::atomic<bool> g_ending{false};
std::atomic<int> g_delayMs{0};
std::atomic<bool> g_everyCall{false};  // the stall or the delay holds reads and look-ups too

// A moment after which every call stalls; set before the share is used, read by its calls.
enum class Moment { None, Opened, Closed };
std::atomic<Moment> g_moment{Moment::None};
std::string g_momentName;

}  // namespace

// The calls, each passed through to the backing folder.
namespace pass {

namespace {

std::string real(const char* path) { return g_backing + path; }
int result(int value) { return value < 0 ? -errno : value; }

// Where a changing call waits while the share is told to stall or to be slow.
void gate()
{
    if (const int delay = g_delayMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    while (g_stalled && !g_ending) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Where any other call waits, when told that every call does.
void gateAny()
{
    if (g_everyCall) gate();
}

// After the call that made `moment` happen to `path`: from now on every call stalls.
void reached(Moment moment, const char* path)
{
    if (g_moment != moment) return;
    const std::string_view name = std::strrchr(path, '/') ? std::strrchr(path, '/') + 1 : path;
    if (name != g_momentName) return;
    g_moment = Moment::None;
    g_everyCall = true;
    g_stalled = true;
}

int getattr(const char* path, struct stat* status, fuse_file_info* info)
{
    gateAny();
    if (info) return result(::fstat(int(info->fh), status));
    return result(::lstat(real(path).c_str(), status));
}

int readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    gateAny();
    DIR* dir = ::opendir(real(path).c_str());
    if (!dir) return -errno;
    while (dirent* entry = ::readdir(dir)) fill(buffer, entry->d_name, nullptr, 0, fuse_fill_dir_flags(0));
    ::closedir(dir);
    return 0;
}

int readlink(const char* path, char* buffer, size_t size)
{
    gateAny();
    const ssize_t length = ::readlink(real(path).c_str(), buffer, size - 1);
    if (length < 0) return -errno;
    buffer[length] = '\0';
    return 0;
}

int mkdir(const char* path, mode_t mode) { gate(); return result(::mkdir(real(path).c_str(), mode)); }
int unlink(const char* path) { gate(); return result(::unlink(real(path).c_str())); }
int rmdir(const char* path) { gate(); return result(::rmdir(real(path).c_str())); }
int symlink(const char* target, const char* path) { gate(); return result(::symlink(target, real(path).c_str())); }
int link(const char* from, const char* to) { gate(); return result(::link(real(from).c_str(), real(to).c_str())); }
int chmod(const char* path, mode_t mode, fuse_file_info*) { gate(); return result(::chmod(real(path).c_str(), mode)); }
int chown(const char* path, uid_t uid, gid_t gid, fuse_file_info*) { gate(); return result(::lchown(real(path).c_str(), uid, gid)); }

int rename(const char* from, const char* to, unsigned int flags)
{
    gate();
    return result(::renameat2(AT_FDCWD, real(from).c_str(), AT_FDCWD, real(to).c_str(), flags));
}

int truncate(const char* path, off_t size, fuse_file_info* info)
{
    gate();
    return result(info ? ::ftruncate(int(info->fh), size) : ::truncate(real(path).c_str(), size));
}

int utimens(const char* path, const timespec times[2], fuse_file_info*)
{
    gate();
    return result(::utimensat(AT_FDCWD, real(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int open(const char* path, fuse_file_info* info)
{
    if ((info->flags & O_ACCMODE) != O_RDONLY || (info->flags & O_TRUNC)) gate();
    else gateAny();
    const int fd = ::open(real(path).c_str(), info->flags & ~O_NOFOLLOW);
    if (fd < 0) return -errno;
    info->fh = std::uint64_t(fd);
    reached(Moment::Opened, path);
    return 0;
}

int create(const char* path, mode_t mode, fuse_file_info* info)
{
    gate();
    const int fd = ::open(real(path).c_str(), info->flags, mode);
    if (fd < 0) return -errno;
    info->fh = std::uint64_t(fd);
    return 0;
}

int read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* info)
{
    gateAny();
    return result(int(::pread(int(info->fh), buffer, size, offset)));
}

int write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* info)
{
    gate();
    return result(int(::pwrite(int(info->fh), buffer, size, offset)));
}

int statfs(const char* path, struct statvfs* status)
{
    gateAny();
    return result(::statvfs(real(path).c_str(), status));
}

int flush(const char* path, fuse_file_info*)
{
    gate();
    reached(Moment::Closed, path);
    return 0;
}

int fsync(const char*, int, fuse_file_info* info) { gate(); return result(::fsync(int(info->fh))); }
int release(const char*, fuse_file_info* info) { return result(::close(int(info->fh))); }

// Attributes and names are asked for each time: a cached answer would hide a stall. Inode numbers
// are the backing files' own, as a record of a file's identity expects.
void* init(fuse_conn_info*, fuse_config* config)
{
    config->use_ino = 1;
    config->attr_timeout = 0;
    config->entry_timeout = 0;
    config->negative_timeout = 0;
    return nullptr;
}

int fallocate(const char*, int mode, off_t offset, off_t length, fuse_file_info* info)
{
    gate();
    return result(::fallocate(int(info->fh), mode, offset, length));
}

}  // namespace

}  // namespace pass

int main(int argc, char** argv)
{
    // Ends with the test, whatever way the test ends, and takes its mount along.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (argc != 4 || ::getppid() != std::atoi(argv[3])) return 2;
    g_backing = argv[2];

    fuse_operations operations{};
    operations.getattr = &pass::getattr;
    operations.readlink = &pass::readlink;
    operations.readdir = &pass::readdir;
    operations.mkdir = &pass::mkdir;
    operations.unlink = &pass::unlink;
    operations.rmdir = &pass::rmdir;
    operations.symlink = &pass::symlink;
    operations.link = &pass::link;
    operations.rename = &pass::rename;
    operations.chmod = &pass::chmod;
    operations.chown = &pass::chown;
    operations.truncate = &pass::truncate;
    operations.utimens = &pass::utimens;
    operations.open = &pass::open;
    operations.create = &pass::create;
    operations.read = &pass::read;
    operations.write = &pass::write;
    operations.statfs = &pass::statfs;
    operations.flush = &pass::flush;
    operations.fsync = &pass::fsync;
    operations.release = &pass::release;
    operations.fallocate = &pass::fallocate;

    operations.init = &pass::init;
    char program[] = "stalling-share";
    char options[] = "-odefault_permissions";
    char* arguments[] = {program, options, nullptr};
    fuse_args args = FUSE_ARGS_INIT(2, arguments);
    fuse* share = fuse_new(&args, &operations, sizeof operations, nullptr);
    if (!share || fuse_mount(share, argv[1]) != 0) return 1;
    std::printf("mounted\n");
    std::fflush(stdout);

    std::thread control([share] {
        std::string line;
        while (std::getline(std::cin, line)) {
            std::istringstream words(line);
            std::string command, scope;
            words >> command;
            if (command == "stall") {
                words >> scope;
                std::string when, moment;
                if (words >> when >> moment >> g_momentName) {
                    g_moment = moment == "opened" ? Moment::Opened : Moment::Closed;
                } else {
                    g_everyCall = scope == "all";
                    g_stalled = true;
                }
            } else if (command == "answer") {
                g_moment = Moment::None;
                g_stalled = false, g_delayMs = 0, g_everyCall = false;
            } else if (command == "slow") {
                int delay = 0;
                words >> delay >> scope;
                g_everyCall = scope == "all";
                g_delayMs = delay;
            }
            std::printf("ok\n");
            std::fflush(stdout);
        }
        g_ending = true;
        g_delayMs = 0;
        fuse_exit(share);
        // Detaches the mount even while a file of it is open, which wakes the loop below.
        fuse_unmount(share);
    });
    fuse_loop_config config{};
    config.max_idle_threads = 64;
    fuse_loop_mt(share, &config);
    control.join();
    fuse_destroy(share);
    fuse_opt_free_args(&args);
    return 0;
}
