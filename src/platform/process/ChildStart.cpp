#include "platform/process/ChildStart.h"

#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ChildStart {

bool prepareInChild(pid_t parent, int deathSignal)
{
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, deathSignal);
    // Default handling and no blocked signals, whatever the starting thread had (the application
    // blocks SIGTERM and SIGINT in every thread): an inherited ignored or blocked SIGTERM would
    // make the child unstoppable, a blocked SIGPIPE would let it spin.
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    for (int number = 1; number < NSIG; ++number) ::sigaction(number, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // What a child makes (llama-server's socket) is the user's alone, and the user's own: under
    // umask 277 a socket without the owner's write right would turn our own connection away.
    ::umask(077);
    // The parent may have died before prctl: then we were reparented and no signal will come.
    return ::getppid() == parent;
}

void signalGroup(pid_t leader, int signal)
{
    if (leader > 0) ::kill(-leader, signal);
}

std::string signalName(int signal)
{
    const char* abbreviation = ::sigabbrev_np(signal);
    return abbreviation ? "SIG" + std::string(abbreviation) : std::to_string(signal);
}

}  // namespace ChildStart
