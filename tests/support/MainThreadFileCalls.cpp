// Preloaded into the application under test (LD_PRELOAD): writes down every file call its main
// thread makes on a path under one of the watched folders, and on a descriptor or stream opened
// there by any thread, each with the stack that made it. The GUI thread must never wait on those
// folders (a share that stops answering would hold it for good): a test fails on any line written.
//
//   PARLANSCRIBE_WATCHED_FOLDERS   absolute folders, separated by ':'
//   PARLANSCRIBE_FILE_CALLS_RECORD where the lines go (appended)
//
// Only a process named "parlanscribe" is watched: its children (llama-server opening its model in
// the data folder, ffmpeg) load this library too, and their main threads are not ours.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>

namespace {

// Folders listed beyond the fourth are ignored, because the loop in start() ends once the table is
// full.
constexpr int kMaxFolders = 4;
// Descriptors numbered 65536 or higher are neither marked nor tested, so calls on them leave no
// line in the record.
constexpr int kMaxDescriptors = 65536;
// Frame 0 is writeDown itself and is skipped, so an entry shows at most 47 frames.
constexpr int kMaxFrames = 48;

// What is watched and where entries go. start() fills everything but `watched` once, and
// afterwards it is only read. The `watched` flags keep changing from whichever thread opens,
// copies or closes a descriptor, which is why they are atomic.
struct Watch {
    // Set as the last step of start(). While it is false, both underWatchedFolder and isWatched
    // answer false, so the wrappers only forward.
    bool active = false;
    // Descriptor of the record file. While it is -1, writeDown returns without doing anything.
    int record = -1;
    // Number of entries in use at the front of `folder` and `length`.
    int folders = 0;
    // Each slot holds up to 1023 characters. The rest of it stays zero, and that is what
    // terminates the copied text.
    char folder[kMaxFolders][1024] = {};
    // Length after trailing slashes are removed, so that path[length] is the character just behind
    // the folder's name.
    size_t length[kMaxFolders] = {};
    // Descriptors open on a watched path, whichever thread opened them.
    std::atomic<bool> watched[kMaxDescriptors];
};

Watch g_watch;
// Counted per thread, so that raising it in one thread does not hide the calls of another. Without
// it, the write() in writeDown would enter our own wrapper and could start another entry from
// there.
thread_local int t_inside = 0;  // our own calls (the record's writes, backtrace's loading) pass

// On Linux the first thread of a process has a thread id equal to the process id, so equal numbers
// mean the main thread. This asks the kernel each time, so callers do it after cheaper tests where
// they can.
bool isMainThread()
{
    return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid();
}

// RTLD_NEXT searches the libraries loaded after this one, which gives the definition the program
// would have reached without the preload. Calling the function by its plain name would come back
// into the wrapper and never end. F must match the real signature exactly, as the cast checks
// nothing. The wrappers keep the result in a static, so the lookup runs on the first call only.
template <typename F>
F real(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// Compares text only and makes no file call itself. Whole path components must match: with the
// folder "/data/a", the paths "/data/a" and "/data/a/x" are under it, while "/data/ab" is not,
// because its character at index 7 is 'b'.
bool underWatchedFolder(const char* path)
{
    // Null and relative paths count as not watched. Relative paths with a folder descriptor are
    // judged by onAt and openedAt instead.
    if (!g_watch.active || !path || path[0] != '/') return false;
    for (int i = 0; i < g_watch.folders; ++i) {
        const size_t length = g_watch.length[i];
        // When strncmp finds the first `length` characters equal, the path is at least that long,
        // so path[length] can be read: it is the terminator at worst.
        if (strncmp(path, g_watch.folder[i], length) == 0 && (path[length] == '\0' || path[length] == '/')) return true;
    }
    return false;
}

// Tells whether this descriptor was marked when it was opened or copied. The range is tested
// before the array is indexed, so -1 from a failed call, or AT_FDCWD, simply gives false.
bool isWatched(int fd)
{
    // Relaxed order is enough, since each flag stands alone and no other data is published through
    // it.
    return g_watch.active && fd >= 0 && fd < kMaxDescriptors && g_watch.watched[fd].load(std::memory_order_relaxed);
}

// Numbers outside the table are ignored. Callers also pass false to clear a mark, because the
// system hands out the same number again after a close.
void markWatched(int fd, bool watched)
{
    if (fd >= 0 && fd < kMaxDescriptors) g_watch.watched[fd].store(watched, std::memory_order_relaxed);
}

// One entry: the call, what it named, and the frames above it as "module(+offset)" or
// "module(symbol+offset)", for addr2line.
void writeDown(const char* call, const char* what)
{
    // The first test stops an entry from starting inside another one. The second covers processes
    // where start() returned early or the record could not be opened.
    if (t_inside || g_watch.record < 0) return;
    // Raised before backtrace() and write(), as both may come back into the wrappers of this file.
    ++t_inside;
    // The whole entry is gathered here first, so it usually reaches the record in a single write()
    // and is not mixed with other appended lines.
    char line[8192];
    int used = snprintf(line, sizeof line, "%s %s\n", call, what ? what : "");
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    // Starts at 1 to leave out writeDown itself. No new frame line is begun once 7680 bytes (8192
    // - 512) are used, so a deep stack loses its outermost frames first.
    for (int i = 1; i < count && used < static_cast<int>(sizeof line) - 512; ++i) {
        Dl_info info{};
        if (dladdr(frames[i], &info) && info.dli_fname) {
            // Distance from where the module was loaded. The load address changes between runs,
            // while this offset stays usable with the module's file.
            const auto offset = reinterpret_cast<char*>(frames[i]) - reinterpret_cast<char*>(info.dli_fbase);
            // A frame holds the return address, which lies just behind the call. One less falls
            // inside the call instruction, so addr2line names the calling line and not the one
            // after it: a return address at offset 0x1235 is written as +0x1234. The symbol is
            // left empty when dladdr knows none.
            used += snprintf(line + used, sizeof line - used, "    %s +0x%lx %s\n", info.dli_fname, static_cast<long>(offset) - 1,
                             info.dli_sname ? info.dli_sname : "");
        } else {
            // An address that belongs to no loaded module has no base to subtract, so it is
            // written as it is.
            used += snprintf(line + used, sizeof line - used, "    ? %p\n", frames[i]);
        }
    }
    // An empty line ends the entry and separates it from the next.
    used += snprintf(line + used, sizeof line - used, "\n");
    const char* at = line;
    // write() may take fewer bytes than offered, so the loop goes on from where it stopped. On an
    // error or a zero result the rest of the entry is dropped, since there is nowhere to report
    // it.
    for (int left = used; left > 0;) {
        const ssize_t written = ::write(g_watch.record, at, static_cast<size_t>(left));
        if (written <= 0) break;
        at += written;
        left -= static_cast<int>(written);
    }
    --t_inside;
}

// Note for calls that name a path. Threads other than the main one pass without an entry, but what
// they open is still marked by opened(). t_inside is tested first, which spares our own calls the
// question to the kernel.
void onPath(const char* call, const char* path)
{
    if (!t_inside && isMainThread() && underWatchedFolder(path)) writeDown(call, path);
}

// Note for calls on a descriptor. isWatched comes before isMainThread because it only reads an
// array, while the other is a system call: a read() on an ordinary descriptor then costs almost
// nothing extra.
void onDescriptor(const char* call, int fd)
{
    if (t_inside || !isWatched(fd) || !isMainThread()) return;
    // "fd " and the longest int (11 characters with its sign) need 15 bytes with the terminator.
    char what[32];
    snprintf(what, sizeof what, "fd %d", fd);
    writeDown(call, what);
}

// A path given relative to a descriptor: its folder's, when that descriptor is watched.
void onAt(const char* call, int dirfd, const char* path)
{
    // The system ignores dirfd for an absolute path, so the path alone decides. Otherwise the mark
    // on dirfd decides, also for a null or empty path. Relative to AT_FDCWD, nothing is written.
    if (path && path[0] == '/') onPath(call, path);
    else if (dirfd != AT_FDCWD) onDescriptor(call, dirfd);
}

// Marks a new descriptor and hands it back unchanged, so that a wrapper can return the result
// directly. It does not ask which thread is running: a file opened by a worker and later read by
// the main thread has to be noticed at that read.
int opened(int fd, const char* path)
{
    // Stores false as well as true. The number may have been used for a watched file before, and
    // an old mark would blame calls on an unrelated one.
    if (fd >= 0) markWatched(fd, underWatchedFolder(path));
    return fd;
}

// The openat() form of opened(). A relative path takes the mark of its folder's descriptor, so
// walking down a watched tree with openat() keeps every level marked. AT_FDCWD is negative and
// therefore gives false.
int openedAt(int fd, int dirfd, const char* path)
{
    if (fd >= 0) markWatched(fd, path && path[0] == '/' ? underWatchedFolder(path) : isWatched(dirfd));
    return fd;
}

// Runs when the library is loaded, before main(). Each early return leaves `active` false, and the
// process then runs with wrappers that only forward. The order matters: the unwinder is loaded
// first, then the record is opened, then the folders are read, and watching begins last.
__attribute__((constructor)) void start()
{
    // The last component of argv[0], as glibc keeps it. A child started under another name stops
    // at the next test.
    const char* name = program_invocation_short_name;
    if (!name || strcmp(name, "parlanscribe") != 0) return;
    const char* folders = getenv("PARLANSCRIBE_WATCHED_FOLDERS");
    const char* record = getenv("PARLANSCRIBE_FILE_CALLS_RECORD");
    if (!folders || !record) return;
    ++t_inside;
    // backtrace() loads its unwinder on first use: before anything is watched.
    void* warm[2];
    backtrace(warm, 2);
    // O_APPEND puts each write at the end of the file, so earlier entries are kept. O_CLOEXEC
    // closes the record in programs started by exec. As `active` is still false here, this
    // descriptor is not marked even if the record lies in a watched folder.
    g_watch.record = ::open(record, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // Splits the list at ':'. For example "/a/b/:/c" gives a first piece of length 5, kept as
    // "/a/b" with length 4, and then "/c".
    for (const char* at = folders; *at && g_watch.folders < kMaxFolders;) {
        const char* end = strchr(at, ':');
        const size_t length = end ? static_cast<size_t>(end - at) : strlen(at);
        // Empty pieces, a lone "/" and pieces of 1024 characters or more are skipped without using
        // up a slot. The upper limit leaves room for the terminating zero.
        if (length > 1 && length < sizeof g_watch.folder[0]) {
            // Copies no terminator: the slot was zeroed beforehand and is written only once.
            memcpy(g_watch.folder[g_watch.folders], at, length);
            // Trailing slashes must go, because underWatchedFolder expects the '/' right behind
            // the folder. With "/a/b/" kept at length 5, the path "/a/b/x" would show 'x' at that
            // place and not match.
            size_t kept = length;
            while (kept > 1 && g_watch.folder[g_watch.folders][kept - 1] == '/') g_watch.folder[g_watch.folders][--kept] = '\0';
            g_watch.length[g_watch.folders++] = kept;
        }
        if (!end) break;
        at = end + 1;
    }
    // Switched on only after the record and the folder table are ready, and only if there is
    // something to watch and somewhere to write.
    g_watch.active = g_watch.record >= 0 && g_watch.folders > 0;
    --t_inside;
}

// open() has a mode argument only when it may create a file, and reading one that was not passed
// is undefined. __O_TMPFILE contains the O_DIRECTORY bit, so all its bits are compared: a plain
// O_DIRECTORY open must not be taken for it. Callers start and end the va_list themselves.
mode_t modeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

// A call passed on to the C library once `note` has written it down if it is watched.
#define WATCHED_CALL(ret, name, params, args, note)                                                                           \
    extern "C" ret name params                                                                                                \
    {                                                                                                                         \
        note;                                                                                                                 \
        static const auto next = real<ret(*) params>(#name);                                                                  \
        return next args;                                                                                                     \
    }
// The note runs before the real call, so the entry is in the record even if that call never
// returns. `path` may be any expression on the parameters: rename and link use it to pick
// whichever of their two paths is watched.
#define PATH_CALL(ret, name, params, args, path) WATCHED_CALL(ret, name, params, args, onPath(#name, path))
// `fd` is an expression too, which lets the stream and folder calls pass fileno(file) or
// dirfd(dir).
#define FD_CALL(ret, name, params, args, fd) WATCHED_CALL(ret, name, params, args, onDescriptor(#name, fd))
// For calls with a folder descriptor and a path, where onAt decides which of the two counts.
#define AT_CALL(ret, name, params, args, dirfd, path) WATCHED_CALL(ret, name, params, args, onAt(#name, dirfd, path))

// open() is variadic, so its arguments cannot simply be passed through as in WATCHED_CALL. The
// mode is taken out first and then always handed on, as 0 when the caller gave none; the real
// function ignores it in that case. The entry is written before the open and the descriptor marked
// after it, once its number is known.
#define OPEN_CALL(name)                                                                                                       \
    extern "C" int name(const char* path, int flags, ...)                                                                     \
    {                                                                                                                         \
        va_list arguments;                                                                                                    \
        va_start(arguments, flags);                                                                                           \
        const mode_t mode = modeOf(flags, arguments);                                                                         \
        va_end(arguments);                                                                                                    \
        onPath(#name, path);                                                                                                  \
        static const auto next = real<int (*)(const char*, int, ...)>(#name);                                                \
        return opened(next(path, flags, mode), path);                                                                         \
    }

// The same steps as OPEN_CALL, but both the entry and the mark may come from dirfd when the path
// is relative.
#define OPENAT_CALL(name)                                                                                                     \
    extern "C" int name(int dirfd, const char* path, int flags, ...)                                                          \
    {                                                                                                                         \
        va_list arguments;                                                                                                    \
        va_start(arguments, flags);                                                                                           \
        const mode_t mode = modeOf(flags, arguments);                                                                         \
        va_end(arguments);                                                                                                    \
        onAt(#name, dirfd, path);                                                                                             \
        static const auto next = real<int (*)(int, const char*, int, ...)>(#name);                                            \
        return openedAt(next(dirfd, path, flags, mode), dirfd, path);                                                         \
    }

// Preloading replaces functions by symbol name, so each variant a program may be linked against
// needs its own wrapper. A call to open64 would not pass through the wrapper for open.
OPEN_CALL(open)
OPEN_CALL(open64)
OPENAT_CALL(openat)
OPENAT_CALL(openat64)

// Calls that open `path` (in `dirfd`'s folder): what they give is watched when the path is.
#define OPENING_CALL(name, params, args, path)                                                                                \
    extern "C" int name params                                                                                                \
    {                                                                                                                         \
        onPath(#name, path);                                                                                                  \
        static const auto next = real<int(*) params>(#name);                                                                  \
        return opened(next args, path);                                                                                       \
    }
#define OPENING_AT_CALL(name, params, args, dirfd, path)                                                                      \
    extern "C" int name params                                                                                                \
    {                                                                                                                         \
        onAt(#name, dirfd, path);                                                                                             \
        static const auto next = real<int(*) params>(#name);                                                                  \
        return openedAt(next args, dirfd, path);                                                                              \
    }
#define OPENING_STREAM_CALL(type, name, descriptorOf)                                                                         \
    extern "C" type* name(const char* path, const char* mode)                                                                 \
    {                                                                                                                         \
        onPath(#name, path);                                                                                                  \
        static const auto next = real<type* (*)(const char*, const char*)>(#name);                                            \
        type* made = next(path, mode);                                                                                        \
        if (made) opened(descriptorOf(made), path);                                                                           \
        return made;                                                                                                          \
    }

OPENING_CALL(__open_2, (const char* path, int flags), (path, flags), path)
OPENING_CALL(__open64_2, (const char* path, int flags), (path, flags), path)
OPENING_AT_CALL(__openat_2, (int dirfd, const char* path, int flags), (dirfd, path, flags), dirfd, path)
OPENING_AT_CALL(__openat64_2, (int dirfd, const char* path, int flags), (dirfd, path, flags), dirfd, path)
OPENING_CALL(creat, (const char* path, mode_t mode), (path, mode), path)
OPENING_CALL(creat64, (const char* path, mode_t mode), (path, mode), path)
OPENING_STREAM_CALL(FILE, fopen, fileno)
OPENING_STREAM_CALL(FILE, fopen64, fileno)

extern "C" DIR* opendir(const char* path)
{
    // The C library opens the folder internally, without passing through our open(), so this
    // wrapper has to write the entry and set the mark itself.
    onPath("opendir", path);
    static const auto next = real<DIR* (*)(const char*)>("opendir");
    DIR* dir = next(path);
    // With the mark on the stream's own descriptor, later readdir() and closedir() calls on it are
    // noticed.
    if (dir) opened(dirfd(dir), path);
    return dir;
}
extern "C" DIR* fdopendir(int fd)
{
    // The stream takes over the same descriptor, so the mark it got when it was opened stays valid
    // and nothing needs marking here.
    onDescriptor("fdopendir", fd);
    static const auto next = real<DIR* (*)(int)>("fdopendir");
    return next(fd);
}
// Calls that close what `descriptorOf(handle)` names: it is watched no more.
#define CLOSING_CALL(type, name, descriptorOf)                                                                                \
    extern "C" int name(type handle)                                                                                          \
    {                                                                                                                         \
        const int fd = descriptorOf(handle);                                                                                  \
        onDescriptor(#name, fd);                                                                                              \
        static const auto next = real<int (*)(type)>(#name);                                                                  \
        markWatched(fd, false);                                                                                               \
        return next(handle);                                                                                                  \
    }

namespace {
// Lets CLOSING_CALL treat a plain descriptor like a FILE* or DIR*, whose descriptor has to be
// looked up.
int itself(int fd)
{
    return fd;
}
}  // namespace

// The descriptor is read before the real call, as the handle is gone afterwards. The mark is also
// cleared before it: once the number is free, another thread may open a watched file under it, and
// clearing later would wipe that new mark.
CLOSING_CALL(int, close, itself)
CLOSING_CALL(FILE*, fclose, fileno)
CLOSING_CALL(DIR*, closedir, dirfd)
extern "C" int dup(int fd)
{
    // Copying a descriptor only changes the process's own table, so nothing is written down. The
    // copy refers to the same open file and takes over its mark.
    static const auto next = real<int (*)(int)>("dup");
    const int copy = next(fd);
    if (copy >= 0) markWatched(copy, isWatched(fd));
    return copy;
}
extern "C" int dup2(int fd, int to)
{
    // dup2() silently closes `to` if it is open, so it is noted like a close, and before the call,
    // while its mark still describes the old file.
    onDescriptor("dup2", to);
    static const auto next = real<int (*)(int, int)>("dup2");
    const int copy = next(fd, to);
    // Replaces the mark of `to` either way: after dup2(5, 7) with 7 watched and 5 not, 7 is no
    // longer watched. A failed call leaves the marks alone.
    if (copy >= 0) markWatched(copy, isWatched(fd));
    return copy;
}
extern "C" int dup3(int fd, int to, int flags)
{
    // As in dup2(), the entry is about the file that `to` referred to until now.
    onDescriptor("dup3", to);
    static const auto next = real<int (*)(int, int, int)>("dup3");
    const int copy = next(fd, to, flags);
    if (copy >= 0) markWatched(copy, isWatched(fd));
    return copy;
}
// Descriptor flags are the process's own; locks and status flags may ask the file system.
#define FCNTL_CALL(name)                                                                                                      \
    extern "C" int name(int fd, int command, ...)                                                                             \
    {                                                                                                                         \
        va_list arguments;                                                                                                    \
        va_start(arguments, command);                                                                                         \
        void* argument = va_arg(arguments, void*);                                                                            \
        va_end(arguments);                                                                                                    \
        const bool copies = command == F_DUPFD || command == F_DUPFD_CLOEXEC;                                                 \
        if (!copies && command != F_GETFD && command != F_SETFD) onDescriptor(#name, fd);                                      \
        static const auto next = real<int (*)(int, int, ...)>(#name);                                                         \
        const int result = next(fd, command, argument);                                                                       \
        if (copies && result >= 0) markWatched(result, isWatched(fd));                                                        \
        return result;                                                                                                        \
    }

// The two F_DUPFD commands are treated like dup(): no entry, and the new number takes over the
// mark. The optional argument is fetched and passed on as a pointer, which is wide enough for the
// commands that take an int as well.
FCNTL_CALL(fcntl)
FCNTL_CALL(fcntl64)

PATH_CALL(int, stat, (const char* path, struct stat* info), (path, info), path)
PATH_CALL(int, stat64, (const char* path, struct stat64* info), (path, info), path)
PATH_CALL(int, lstat, (const char* path, struct stat* info), (path, info), path)
PATH_CALL(int, lstat64, (const char* path, struct stat64* info), (path, info), path)
PATH_CALL(int, __xstat, (int version, const char* path, struct stat* info), (version, path, info), path)
PATH_CALL(int, __xstat64, (int version, const char* path, struct stat64* info), (version, path, info), path)
PATH_CALL(int, __lxstat, (int version, const char* path, struct stat* info), (version, path, info), path)
PATH_CALL(int, __lxstat64, (int version, const char* path, struct stat64* info), (version, path, info), path)
PATH_CALL(int, access, (const char* path, int mode), (path, mode), path)
PATH_CALL(int, euidaccess, (const char* path, int mode), (path, mode), path)
PATH_CALL(int, eaccess, (const char* path, int mode), (path, mode), path)
PATH_CALL(int, mkdir, (const char* path, mode_t mode), (path, mode), path)
PATH_CALL(int, rmdir, (const char* path), (path), path)
PATH_CALL(int, unlink, (const char* path), (path), path)
PATH_CALL(int, rename, (const char* from, const char* to), (from, to), underWatchedFolder(from) ? from : to)
PATH_CALL(int, link, (const char* from, const char* to), (from, to), underWatchedFolder(from) ? from : to)
PATH_CALL(int, symlink, (const char* target, const char* path), (target, path), path)
PATH_CALL(ssize_t, readlink, (const char* path, char* buffer, size_t size), (path, buffer, size), path)
PATH_CALL(char*, realpath, (const char* path, char* resolved), (path, resolved), path)
PATH_CALL(char*, canonicalize_file_name, (const char* path), (path), path)
PATH_CALL(int, chmod, (const char* path, mode_t mode), (path, mode), path)
PATH_CALL(int, chown, (const char* path, uid_t user, gid_t group), (path, user, group), path)
PATH_CALL(int, lchown, (const char* path, uid_t user, gid_t group), (path, user, group), path)
PATH_CALL(int, truncate, (const char* path, off_t length), (path, length), path)
PATH_CALL(int, truncate64, (const char* path, off64_t length), (path, length), path)
PATH_CALL(int, statfs, (const char* path, struct statfs* info), (path, info), path)
PATH_CALL(int, statfs64, (const char* path, struct statfs64* info), (path, info), path)
PATH_CALL(int, statvfs, (const char* path, struct statvfs* info), (path, info), path)
PATH_CALL(int, statvfs64, (const char* path, struct statvfs64* info), (path, info), path)
PATH_CALL(int, mkfifo, (const char* path, mode_t mode), (path, mode), path)
PATH_CALL(int, chdir, (const char* path), (path), path)
PATH_CALL(ssize_t, getxattr, (const char* path, const char* name, void* value, size_t size), (path, name, value, size), path)
PATH_CALL(ssize_t, lgetxattr, (const char* path, const char* name, void* value, size_t size), (path, name, value, size), path)
PATH_CALL(ssize_t, listxattr, (const char* path, char* list, size_t size), (path, list, size), path)
PATH_CALL(ssize_t, llistxattr, (const char* path, char* list, size_t size), (path, list, size), path)

AT_CALL(int, fstatat, (int dirfd, const char* path, struct stat* info, int flags), (dirfd, path, info, flags), dirfd, path)
AT_CALL(int, fstatat64, (int dirfd, const char* path, struct stat64* info, int flags), (dirfd, path, info, flags), dirfd, path)
AT_CALL(int, __fxstatat, (int version, int dirfd, const char* path, struct stat* info, int flags), (version, dirfd, path, info, flags), dirfd,
        path)
AT_CALL(int, __fxstatat64, (int version, int dirfd, const char* path, struct stat64* info, int flags), (version, dirfd, path, info, flags),
        dirfd, path)
AT_CALL(int, statx, (int dirfd, const char* path, int flags, unsigned int mask, struct statx* info), (dirfd, path, flags, mask, info), dirfd,
        path)
AT_CALL(int, faccessat, (int dirfd, const char* path, int mode, int flags), (dirfd, path, mode, flags), dirfd, path)
AT_CALL(int, mkdirat, (int dirfd, const char* path, mode_t mode), (dirfd, path, mode), dirfd, path)
AT_CALL(int, unlinkat, (int dirfd, const char* path, int flags), (dirfd, path, flags), dirfd, path)
AT_CALL(int, renameat, (int from, const char* fromPath, int to, const char* toPath), (from, fromPath, to, toPath), from, fromPath)
AT_CALL(int, renameat2, (int from, const char* fromPath, int to, const char* toPath, unsigned flags), (from, fromPath, to, toPath, flags), from,
        fromPath)
AT_CALL(int, linkat, (int from, const char* fromPath, int to, const char* toPath, int flags), (from, fromPath, to, toPath, flags), to, toPath)
AT_CALL(ssize_t, readlinkat, (int dirfd, const char* path, char* buffer, size_t size), (dirfd, path, buffer, size), dirfd, path)
AT_CALL(int, fchmodat, (int dirfd, const char* path, mode_t mode, int flags), (dirfd, path, mode, flags), dirfd, path)
AT_CALL(int, fchownat, (int dirfd, const char* path, uid_t user, gid_t group, int flags), (dirfd, path, user, group, flags), dirfd, path)
AT_CALL(int, utimensat, (int dirfd, const char* path, const struct timespec times[2], int flags), (dirfd, path, times, flags), dirfd, path)

FD_CALL(ssize_t, read, (int fd, void* buffer, size_t size), (fd, buffer, size), fd)
FD_CALL(ssize_t, write, (int fd, const void* buffer, size_t size), (fd, buffer, size), fd)
FD_CALL(ssize_t, pread, (int fd, void* buffer, size_t size, off_t at), (fd, buffer, size, at), fd)
FD_CALL(ssize_t, pread64, (int fd, void* buffer, size_t size, off64_t at), (fd, buffer, size, at), fd)
FD_CALL(ssize_t, pwrite, (int fd, const void* buffer, size_t size, off_t at), (fd, buffer, size, at), fd)
FD_CALL(ssize_t, pwrite64, (int fd, const void* buffer, size_t size, off64_t at), (fd, buffer, size, at), fd)
FD_CALL(ssize_t, readv, (int fd, const struct iovec* parts, int count), (fd, parts, count), fd)
FD_CALL(ssize_t, writev, (int fd, const struct iovec* parts, int count), (fd, parts, count), fd)
FD_CALL(int, fsync, (int fd), (fd), fd)
FD_CALL(int, fdatasync, (int fd), (fd), fd)
FD_CALL(int, ftruncate, (int fd, off_t length), (fd, length), fd)
FD_CALL(int, ftruncate64, (int fd, off64_t length), (fd, length), fd)
FD_CALL(int, fstat, (int fd, struct stat* info), (fd, info), fd)
FD_CALL(int, fstat64, (int fd, struct stat64* info), (fd, info), fd)
FD_CALL(int, __fxstat, (int version, int fd, struct stat* info), (version, fd, info), fd)
FD_CALL(int, __fxstat64, (int version, int fd, struct stat64* info), (version, fd, info), fd)
FD_CALL(int, fstatfs, (int fd, struct statfs* info), (fd, info), fd)
FD_CALL(int, fstatfs64, (int fd, struct statfs64* info), (fd, info), fd)
FD_CALL(int, flock, (int fd, int operation), (fd, operation), fd)
FD_CALL(int, fchmod, (int fd, mode_t mode), (fd, mode), fd)
FD_CALL(int, fchown, (int fd, uid_t user, gid_t group), (fd, user, group), fd)
FD_CALL(int, fchdir, (int fd), (fd), fd)
FD_CALL(size_t, fread, (void* buffer, size_t size, size_t count, FILE* file), (buffer, size, count, file), fileno(file))
FD_CALL(size_t, fwrite, (const void* buffer, size_t size, size_t count, FILE* file), (buffer, size, count, file), fileno(file))
FD_CALL(int, fflush, (FILE * file), (file), file ? fileno(file) : -1)
FD_CALL(struct dirent*, readdir, (DIR * dir), (dir), dirfd(dir))
FD_CALL(struct dirent64*, readdir64, (DIR * dir), (dir), dirfd(dir))
