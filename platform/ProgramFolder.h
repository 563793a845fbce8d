// Where a program lives: its folder and the platform's executable suffix, to form install paths.
#pragma once

#include <string>

// The folder of the running executable with a trailing "/", as bytes for the system.
// Needs the QApplication to exist. Never fails.
std::string ProgramFolder();

// The suffix executables carry on this platform ("" here, ".exe" on Windows).
const char* ExecutableSuffix();
