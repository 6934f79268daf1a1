#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

// A FUSE file system, served by a process of its own, for files that misbehave the way a dead
// network share or a swapped path does, which no local file can. Unmounting ends it for good:
// requests left unanswered then fail (ENOTCONN), so a thread stuck in one wakes up.
class StallingFileSystem {
public:
    enum class Behaviour {
        Regular,             // the content, read as usual
        OpenNeverAnswers,    // open(2) of it never returns
        ReadNeverAnswers,    // it opens, but no read of it ever returns
        BecomesPipeOnceOpen, // the content at the first open; from then on the name is a named pipe
        StallsAfterHeader,   // reads of its first 64 KiB answer; no read past them ever does
        SlowAfterHeader,     // reads past its first 64 KiB answer after 400 ms each
        LookupNeverAnswers,  // no look-up of its name ever returns (stat, open, unlink of it)
    };
    struct File {
        std::string name;
        Behaviour behaviour = Behaviour::Regular;
        std::filesystem::path content;  // a file whose bytes it holds
    };

    // Whether this machine lets a test mount one (root, and a working /dev/fuse).
    static bool available();

    // Mounts `files` at `mountPoint` (an empty folder); check mounted() before use.
    StallingFileSystem(const std::filesystem::path& mountPoint, const std::vector<File>& files);
    ~StallingFileSystem();
    StallingFileSystem(const StallingFileSystem&) = delete;
    StallingFileSystem& operator=(const StallingFileSystem&) = delete;

    bool mounted() const { return m_mounted; }
    const std::filesystem::path& path() const { return m_mountPoint; }
    // Unmounts now (the destructor does it otherwise).
    void unmount();

private:
    std::filesystem::path m_mountPoint;
    pid_t m_server = -1;
    int m_stdin = -1;  // the server's standard input: closing it ends the server
    bool m_mounted = false;
};

// This process's environment, with `extra` added, for a child that may end with a thread stuck in
// the kernel or that keeps memory on purpose: AddressSanitizer's leak check, which stops every
// thread at exit and reports what was kept, is off in it.
std::vector<std::string> environmentWithoutLeakCheck(const std::vector<std::string>& extra = {});
