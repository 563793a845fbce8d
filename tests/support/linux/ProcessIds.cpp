/*
 * Checks processes by id with signal 0, which delivers nothing, and kills them.
 */
#include "support/ProcessIds.h"

#include <signal.h>
#include <sys/types.h>

bool ProcessRunning(TProcessId id) { return ::kill(static_cast<pid_t>(id), 0) == 0; }

void KillProcess(TProcessId id) { ::kill(static_cast<pid_t>(id), SIGKILL); }
