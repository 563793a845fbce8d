#include "platform/Cores.h"

#include <sched.h>
#include <algorithm>
#include <thread>

int UsableCores() {
    // The process's affinity, which taskset and cgroup cpusets narrow; the machine's count
    // where the system cannot tell.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}
