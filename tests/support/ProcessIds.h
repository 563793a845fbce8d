// Processes by their system id, for the tests that meet programs they did not start themselves
// (a stand-in started again by an update run). Each system's calls are in
// linux/ProcessIds.cpp and win/ProcessIds.cpp.
#pragma once

#include <cstdint>

// A process id as either system gives it, and as QProcess::processId() does.
using TProcessId = std::int64_t;

// True while the process `id` runs (on Linux: has not been reaped).
bool ProcessRunning(TProcessId id);

// Ends the process `id` at once, whatever it is doing.
void KillProcess(TProcessId id);
