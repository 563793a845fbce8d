// Where a program lives: its folder and the platform's executable suffix, to form install paths.
#pragma once

#include <string>

// The folder of the running executable with a trailing "/", as bytes for the system. Returns ""
// (paths then resolve in the current folder) when the system cannot tell. Never throws.
std::string ProgramFolder();

// The suffix executables carry on this platform ("" here, ".exe" on Windows).
const char* ExecutableSuffix();
