/*
 * Starts a helper process that serves a FUSE mount, and ends that process again. The constructor
 * passes the files as arguments, then blocks until the child reports the mount on its standard
 * output. The child's standard input carries no data: holding its write end keeps the mount up,
 * and closing it asks the child to finish. A failed start only shows in mounted().
 */
#include "StallingFileSystem.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

extern char** environ;

namespace {

// The server's main() parses these same words and takes one it doesn't know as regular, so both
// sides must change together.
const char* behaviourName(StallingFileSystem::Behaviour behaviour)
{
    switch (behaviour) {
    case StallingFileSystem::Behaviour::Regular: return "regular";
    case StallingFileSystem::Behaviour::OpenNeverAnswers: return "open";
    case StallingFileSystem::Behaviour::ReadNeverAnswers: return "read";
    case StallingFileSystem::Behaviour::BecomesPipeOnceOpen: return "pipe";
    case StallingFileSystem::Behaviour::StallsAfterHeader: return "stall";
    case StallingFileSystem::Behaviour::SlowAfterHeader: return "slow";
    case StallingFileSystem::Behaviour::LookupNeverAnswers: return "lookup";
    }
    return "regular";
}

}  // namespace

std::vector<std::string> environmentWithoutLeakCheck(const std::vector<std::string>& extra)
{
    std::vector<std::string> variables;
    // Inherited options are kept and the new one goes last, where it wins: "ASAN_OPTIONS=a=1"
    // becomes "ASAN_OPTIONS=a=1:detect_leaks=0".
    std::string sanitizer = "ASAN_OPTIONS=";
    for (char** entry = environ; *entry; ++entry) {
        const std::string_view variable(*entry);
        if (variable.rfind(sanitizer, 0) == 0) sanitizer = std::string(variable) + ":";
        else variables.emplace_back(variable);
    }
    variables.push_back(sanitizer + "detect_leaks=0");
    variables.insert(variables.end(), extra.begin(), extra.end());
    return variables;
}

bool StallingFileSystem::available()
{
    if (::geteuid() != 0) return false;
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

StallingFileSystem::StallingFileSystem(const std::filesystem::path& mountPoint, const std::vector<File>& files) : m_mountPoint(mountPoint)
{
    // The server compares this pid with its parent's and exits if they differ, so it doesn't
    // outlive a test that died during the start.
    std::vector<std::string> arguments{STALLING_FS_SERVER, mountPoint.string(), std::to_string(::getpid())};
    for (const File& file : files) {
        arguments.push_back(file.name);
        arguments.push_back(behaviourName(file.behaviour));
        arguments.push_back(file.content.string());
    }
    std::vector<char*> argv;
    // These pointers lead into the strings of `arguments`, which must stay unchanged until the
    // spawn.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    int input[2], output[2];
    // Without O_CLOEXEC the child would inherit the write end of its own input and never see it
    // close. The dup2 copies below lose the flag, so they survive the exec.
    if (::pipe2(input, O_CLOEXEC) != 0) return;
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    // The requests it never answers stay allocated on purpose.
    std::vector<std::string> variables = environmentWithoutLeakCheck();
    std::vector<char*> environment;
    for (std::string& variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);
    const bool spawned = ::posix_spawn(&m_server, argv[0], &actions, nullptr, argv.data(), environment.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    m_stdin = input[1];
    if (!spawned) {
        m_server = -1;
        ::close(output[0]);
        return;
    }
    // "mounted", or the server's end.
    std::string said;
    pollfd wait{output[0], POLLIN, 0};
    char buffer[64];
    // Stops at a full line, at end of file if the server exits first, or after 30 seconds of
    // silence.
    while (said.find('\n') == std::string::npos && ::poll(&wait, 1, 30000) > 0) {
        const ssize_t count = ::read(output[0], buffer, sizeof buffer);
        if (count <= 0) break;
        said.append(buffer, std::size_t(count));
    }
    ::close(output[0]);
    m_mounted = said == "mounted\n";
}

StallingFileSystem::~StallingFileSystem() { unmount(); }

void StallingFileSystem::unmount()
{
    m_mounted = false;
    // Must come before waitpid, which would otherwise wait for a server that is still serving.
    if (m_stdin >= 0) ::close(m_stdin);
    m_stdin = -1;
    if (m_server > 0) {
        int status = 0;
        while (::waitpid(m_server, &status, 0) < 0 && errno == EINTR) {}
    }
    // Makes a second call harmless, such as the destructor's after an explicit unmount.
    m_server = -1;
}
