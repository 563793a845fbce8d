// The cores this process may run its threads on.
#pragma once

// The number of cores the system lets this process run on, at least 1: fewer than the machine
// has where the process is pinned to some of them. Never fails.
int UsableCores();
