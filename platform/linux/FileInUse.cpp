#include "platform/FileInUse.h"

// A file is replaced by a rename over it, which no open descriptor or running program holds up.
bool FileInUse(const std::string&) { return false; }
