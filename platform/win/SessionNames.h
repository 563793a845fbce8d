// The names of a session's objects on Windows: the system's named objects and windows are shared
// by the whole login session, so a private folder other than the user's own gets names of its own.
#pragma once

#include <string>

// What the names of mutexes and published titles of the private folder `folder` carry: "" for the
// user's own folder, which every program of every release uses, and a short tag of the folder for
// any other (tests that keep apart, as they would on Linux with a runtime folder of their own).
// Never throws but std::bad_alloc.
std::string SessionTag(const std::string& folder);
