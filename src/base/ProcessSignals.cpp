#include "base/ProcessSignals.h"

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <thread>
#include <utility>

namespace ProcessSignals {

namespace {

sigset_t terminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    // A hang-up (a closed terminal, a login's end) ends the program as a termination does, unless
    // whoever started it asked for the hang-up to be ignored (nohup): a blocked signal is queued
    // even when ignored, and would be taken.
    struct sigaction hangUp {};
    if (::sigaction(SIGHUP, nullptr, &hangUp) != 0 || hangUp.sa_handler != SIG_IGN) sigaddset(&set, SIGHUP);
    return set;
}

// In a child of fork(), before its exec: a program started with SIGTERM blocked would ignore its
// termination.
void unblockInChild()
{
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace

void failWritesPastFileSizeLimit()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

void takeTerminationOnItsOwnThread(std::function<void(int signal)> onSignal)
{
    const sigset_t set = terminationSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    ::pthread_atfork(nullptr, nullptr, &unblockInChild);
    std::thread([set, onSignal = std::move(onSignal)] {
        while (true) {
            const int signal = ::sigwaitinfo(&set, nullptr);
            if (signal > 0) onSignal(signal);
            else if (errno != EINTR) return;
        }
    }).detach();
}

}  // namespace ProcessSignals
