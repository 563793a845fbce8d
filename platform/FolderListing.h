// The names in a folder, as the system lists them.
#pragma once

#include <string>
#include <vector>

// Returns the names of the entries of `folder` (bytes, handed to the system unchanged), "." and
// ".." left out, in the folder's order: one listing, no look at any entry. Empty when the folder
// cannot be listed (missing, not a folder, access denied). Throws only std::bad_alloc.
std::vector<std::string> NamesInFolder(const std::string& folder);
