/*
 * Looks up and ends processes by id, opening a handle for each call.
 */
#include "support/ProcessIds.h"

#include <windows.h>

bool ProcessRunning(TProcessId id) {
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) return false;
    // A process handle is signalled once its process ends, so a zero wait that times out means it
    // still runs.
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
}

void KillProcess(TProcessId id) {
    const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) return;
    ::TerminateProcess(process, 137);
    ::CloseHandle(process);
}
