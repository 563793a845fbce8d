#include "platform/Cores.h"

#include <algorithm>
#include <thread>

int UsableCores() {
    // The machine's logical processors; a process here is rarely pinned to fewer.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}
