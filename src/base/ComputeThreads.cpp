#include "base/ComputeThreads.h"

#include <sched.h>

#include <algorithm>
#include <thread>

int computeThreadsFor(int cores)
{
    return std::max(1, cores - 2);
}

int computeThreads()
{
    // The cores this process may run on (taskset, a container's cpuset), not every core of the
    // machine.
    cpu_set_t set;
    CPU_ZERO(&set);
    int cores = 0;
    if (sched_getaffinity(0, sizeof set, &set) == 0) cores = CPU_COUNT(&set);
    if (cores <= 0) cores = static_cast<int>(std::thread::hardware_concurrency());
    return computeThreadsFor(cores);
}
