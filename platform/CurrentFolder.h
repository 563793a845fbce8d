// The folder a program was started in, and the full paths of names given relative to it (on its
// command line).
#pragma once

#include <string>

// Returns the current folder as the system's bytes, byte for byte also where it is no UTF-8.
// Returns "" when the system cannot tell (the folder was removed). Throws only std::bad_alloc.
std::string CurrentFolder();

// Returns `name` (the system's bytes) as a full path: as it stands where it is one, else taken
// from `folder`. Nothing else is changed ("." and ".." stay), so a log shows the name the user
// gave. Throws only std::bad_alloc.
std::string FullPathIn(const std::string& folder, const std::string& name);
