// Shell start: runs a program by its path, apart from the caller, as the desktop shell would.
#pragma once

#include <string>

// Starts the program at `path` (bytes, handed to the system unchanged) with no arguments, in the
// caller's current folder and environment. The program runs detached: it is not the caller's
// child, outlives it, and inherits none of its open files or sockets. Returns true once the
// program has started; false when it cannot be started (missing, not executable, a folder, out
// of processes). Does not wait for the program. Never throws.
bool ShellStart(const std::string& path);
