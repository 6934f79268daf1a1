#include "platform/process/ChildStart.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace ChildStart {

bool prepareInChild(pid_t parent, int deathSignal)
{
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, deathSignal);
    // The parent may have died before prctl: then we were reparented and no signal will come.
    return ::getppid() == parent;
}

void signalGroup(pid_t leader, int signal)
{
    if (leader > 0) ::kill(-leader, signal);
}

}  // namespace ChildStart
