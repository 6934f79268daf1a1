#include "base/ProcessSignals.h"

#include <csignal>

namespace ProcessSignals {

void failWritesPastFileSizeLimit()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace ProcessSignals
