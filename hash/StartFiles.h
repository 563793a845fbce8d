// The files that a start of Sumstone names on its command line.
#pragma once

#include <string>
#include <vector>

// Put first in a start's files by `Sumstone --check LIST...`: the paths after it are checksum
// lists, each to be checked as a drop of the files it names. No full path reads so, so the mark
// travels with the paths when they are handed to the Sumstone that runs.
inline const std::string CheckListsMark = "--check";

// The files named by `arguments` (the program's own name first, then what Qt left of the
// command line, each as the system's bytes), as full paths in the order given: a relative name
// is taken from `currentFolder` (FullPathIn), and no name is otherwise changed, so the log shows
// the path the user gave and every byte of it reaches the system. When the first argument is
// "--check", the rest are checksum lists and CheckListsMark comes first. Empty arguments name no
// file. Throws only std::bad_alloc.
std::vector<std::string> StartFiles(const std::vector<std::string>& arguments,
                                    const std::string& currentFolder);

// True when `paths`, a start's files or those handed over, are checksum lists to check (they
// begin with CheckListsMark). Never throws.
bool ChecksLists(const std::vector<std::string>& paths);
