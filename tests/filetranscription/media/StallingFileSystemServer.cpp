// The server of StallingFileSystem, in a process of its own: a test process that served its own
// FUSE mount could never finish dying while one of its threads waited on a request to it.
//   stallingfs-server MOUNTPOINT PARENT-PID [NAME BEHAVIOUR CONTENT-FILE]...
// BEHAVIOUR: regular, open (never answers an open), read (never answers a read), pipe (a named pipe
// once opened), stall (answers reads of its first 64 KiB only), slow (answers reads past its first
// 64 KiB after 400 ms each), lookup (never answers a look-up of the name). Prints "mounted" once
// mounted, serves until standard input ends, then unmounts;
// the connection's end fails every request left unanswered.
#define FUSE_USE_VERSION 34
#include <fuse_lowlevel.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

enum class Behaviour { Regular, OpenNeverAnswers, ReadNeverAnswers, BecomesPipeOnceOpen, StallsAfterHeader, SlowAfterHeader, LookupNeverAnswers };
struct File {
    std::string name;
    Behaviour behaviour = Behaviour::Regular;
    std::string content;
};

namespace {

volatile sig_atomic_t stopping = 0;
void stop(int) { stopping = 1; }

constexpr fuse_ino_t kRoot = FUSE_ROOT_ID;
// A file's inode is kFirstFile + its index; its pipe, once it has become one, kPipeBase + index.
constexpr fuse_ino_t kFirstFile = 2;
constexpr fuse_ino_t kPipeBase = 1000;
// Where StallsAfterHeader and SlowAfterHeader start misbehaving: past any header.
constexpr off_t kHeaderBytes = 64 * 1024;

}  // namespace

struct Server {
    std::vector<File> files;
    std::vector<bool> opened;  // for BecomesPipeOnceOpen
    std::mutex mutex;
    fuse_session* session = nullptr;

    static Server& of(fuse_req_t request) { return *static_cast<Server*>(fuse_req_userdata(request)); }

    struct stat attributes(fuse_ino_t inode)
    {
        struct stat status {};
        status.st_ino = inode;
        status.st_uid = ::getuid();
        status.st_gid = ::getgid();
        if (inode == kRoot) {
            status.st_mode = S_IFDIR | 0755;
            status.st_nlink = 2;
        } else if (inode >= kPipeBase) {
            status.st_mode = S_IFIFO | 0644;
            status.st_nlink = 1;
        } else {
            status.st_mode = S_IFREG | 0644;
            status.st_nlink = 1;
            status.st_size = static_cast<off_t>(files[inode - kFirstFile].content.size());
        }
        return status;
    }

    bool known(fuse_ino_t inode) const
    {
        if (inode == kRoot) return true;
        const fuse_ino_t index = inode >= kPipeBase ? inode - kPipeBase : inode - kFirstFile;
        return index < files.size();
    }

    static void lookup(fuse_req_t request, fuse_ino_t parent, const char* name)
    {
        Server& self = of(request);
        const std::lock_guard lock(self.mutex);
        const auto it = std::find_if(self.files.begin(), self.files.end(), [name](const File& f) { return f.name == name; });
        if (parent != kRoot || it == self.files.end()) {
            fuse_reply_err(request, ENOENT);
            return;
        }
        if (it->behaviour == Behaviour::LookupNeverAnswers) return;  // the request stays unanswered
        const auto index = static_cast<fuse_ino_t>(it - self.files.begin());
        fuse_entry_param entry{};
        // Every path walk asks again (no caching), so a name that has changed is seen at once.
        entry.ino = self.opened[index] && it->behaviour == Behaviour::BecomesPipeOnceOpen ? kPipeBase + index : kFirstFile + index;
        entry.attr = self.attributes(entry.ino);
        fuse_reply_entry(request, &entry);
    }

    static void getattr(fuse_req_t request, fuse_ino_t inode, fuse_file_info*)
    {
        Server& self = of(request);
        const std::lock_guard lock(self.mutex);
        if (!self.known(inode)) {
            fuse_reply_err(request, ENOENT);
            return;
        }
        const struct stat status = self.attributes(inode);
        fuse_reply_attr(request, &status, 0);
    }

    static void open(fuse_req_t request, fuse_ino_t inode, fuse_file_info* info)
    {
        Server& self = of(request);
        const std::lock_guard lock(self.mutex);
        if (inode < kFirstFile || inode >= kPipeBase || !self.known(inode)) {
            fuse_reply_err(request, EACCES);
            return;
        }
        const File& file = self.files[inode - kFirstFile];
        if (file.behaviour == Behaviour::OpenNeverAnswers) return;  // the request stays unanswered
        self.opened[inode - kFirstFile] = true;
        info->direct_io = 1;
        fuse_reply_open(request, info);
    }

    static void read(fuse_req_t request, fuse_ino_t inode, std::size_t size, off_t offset, fuse_file_info*)
    {
        Server& self = of(request);
        const std::lock_guard lock(self.mutex);
        const File& file = self.files[inode - kFirstFile];
        if (file.behaviour == Behaviour::ReadNeverAnswers) return;
        if (file.behaviour == Behaviour::StallsAfterHeader && offset + static_cast<off_t>(size) > kHeaderBytes) return;
        if (file.behaviour == Behaviour::SlowAfterHeader && offset + static_cast<off_t>(size) > kHeaderBytes) ::usleep(400'000);
        const std::size_t from = std::min(file.content.size(), static_cast<std::size_t>(offset));
        fuse_reply_buf(request, file.content.data() + from, std::min(size, file.content.size() - from));
    }

    void serve()
    {
        fuse_buf buffer{};
        // Until standard input ends: the test closes it, or it ended (a dead test's pipe closes).
        pollfd waits[2] = {{fuse_session_fd(session), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        while (!fuse_session_exited(session) && !stopping) {
            if (::poll(waits, 2, 500) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (waits[1].revents != 0) break;
            if ((waits[0].revents & POLLIN) == 0) continue;
            const int received = fuse_session_receive_buf(session, &buffer);
            if (received == -EINTR) continue;
            if (received <= 0) break;
            fuse_session_process_buf(session, &buffer);
        }
        std::free(buffer.mem);
    }
};

int main(int argc, char** argv)
{
    // Ends with the test, whatever way the test ends, and takes its mount along.
    ::signal(SIGTERM, &stop);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (argc < 3 || (argc - 3) % 3 != 0 || ::getppid() != std::atoi(argv[2])) return 2;
    Server server;
    for (int i = 3; i < argc; i += 3) {
        File file;
        file.name = argv[i];
        const std::string behaviour = argv[i + 1];
        file.behaviour = behaviour == "open"   ? Behaviour::OpenNeverAnswers
                         : behaviour == "read" ? Behaviour::ReadNeverAnswers
                         : behaviour == "pipe"   ? Behaviour::BecomesPipeOnceOpen
                         : behaviour == "stall"  ? Behaviour::StallsAfterHeader
                         : behaviour == "slow"   ? Behaviour::SlowAfterHeader
                         : behaviour == "lookup" ? Behaviour::LookupNeverAnswers
                                                 : Behaviour::Regular;
        std::ifstream stream(argv[i + 2], std::ios::binary);
        std::ostringstream bytes;
        bytes << stream.rdbuf();
        file.content = bytes.str();
        server.files.push_back(std::move(file));
    }
    server.opened.assign(server.files.size(), false);
    fuse_lowlevel_ops operations{};
    operations.lookup = &Server::lookup;
    operations.getattr = &Server::getattr;
    operations.open = &Server::open;
    operations.read = &Server::read;
    char program[] = "stallingfs";
    char* arguments[] = {program, nullptr};
    fuse_args args = FUSE_ARGS_INIT(1, arguments);
    server.session = fuse_session_new(&args, &operations, sizeof operations, &server);
    if (!server.session || fuse_session_mount(server.session, argv[1]) != 0) return 1;
    std::printf("mounted\n");
    std::fflush(stdout);
    server.serve();
    // Detaches the mount even while a file of it is open; closing the device then ends the connection.
    fuse_session_unmount(server.session);
    fuse_session_destroy(server.session);
    fuse_opt_free_args(&args);
    return 0;
}
