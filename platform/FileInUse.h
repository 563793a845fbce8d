// Whether a program that runs holds a file: a file the system will not let anyone replace until
// that program has ended.
#pragma once

#include <string>

// True while the system refuses to replace the file at `path` (bytes, handed to the system
// unchanged) because a running program was started from it (Windows: its program and its DLLs,
// Linux: its program), or, on Windows, another process holds it open and lets no one write it.
// False for a file that can be replaced, that does not exist, or that is refused for any other
// reason (the user may not write it). Never throws.
bool FileInUse(const std::string& path);
