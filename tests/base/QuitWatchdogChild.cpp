// A process whose main thread never comes back (as one stuck in a close() on a dead share), for
// the quit watchdog's test:
//   quit-watchdog-child call     arms the watchdog itself
//   quit-watchdog-child signal   arms it from its SIGTERM handler
// Prints "ready" once armed or ready for the signal; the watchdog's last words are "last words".
#include "base/QuitWatchdog.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    QuitWatchdog::start(std::chrono::milliseconds(300), [] { std::puts("last words"); });
    if (std::strcmp(argv[1], "signal") == 0) {
        struct sigaction action {};
        action.sa_handler = [](int) { QuitWatchdog::arm(); };
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGTERM, &action, nullptr);
    } else {
        QuitWatchdog::arm();
    }
    std::puts("ready");
    std::fflush(stdout);
    for (;;) ::pause();
}
