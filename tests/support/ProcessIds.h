// Processes by their system id, for the tests that meet programs they did not start themselves
// (a stand-in started again by an update run).
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <signal.h>
#include <sys/types.h>
#endif

#include <cstdint>

// A process id as either system gives it, and as QProcess::processId() does.
using TProcessId = std::int64_t;

// True while the process `id` runs (on Linux: has not been reaped).
inline bool ProcessRunning(TProcessId id) {
#ifdef _WIN32
    const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) return false;
    const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    ::CloseHandle(process);
    return running;
#else
    return ::kill(static_cast<pid_t>(id), 0) == 0;
#endif
}

// Ends the process `id` at once, whatever it is doing.
inline void KillProcess(TProcessId id) {
#ifdef _WIN32
    const HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) return;
    ::TerminateProcess(process, 137);
    ::CloseHandle(process);
#else
    ::kill(static_cast<pid_t>(id), SIGKILL);
#endif
}
