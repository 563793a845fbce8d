// The stand-in Sumstone's calls that differ between the systems (linux/StandInSystem.cpp,
// win/StandInSystem.cpp).
#pragma once

#include <string>

// Lets go of the standard input and outputs that the program was started with, where holding
// them would keep the one who started it waiting (a test runner reading them to their end).
void LetGoOfStartersOutput();

// Appends `line` to the file at `path`, made where it is missing, in one write that goes to the
// end as one piece, so that a reader never meets half a line even while several stand-ins
// append at once.
void AppendInOneWrite(const std::string& path, const std::string& line);
