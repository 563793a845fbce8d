/*
 * Lists the bare names of a folder's files and subfolders, in the order the system's search yields
 * them.
 */
#include "platform/FolderListing.h"

#include <windows.h>

std::vector<std::string> NamesInFolder(const std::string& folder) {
    std::vector<std::string> names;
    // An empty name would turn into the pattern "\*", the current drive's root.
    if (folder.empty()) return names;
    const char last = folder.back();
    const std::string pattern = folder + (last == '/' || last == '\\' ? "*" : "\\*");
    WIN32_FIND_DATAA entry;
    const HANDLE search = ::FindFirstFileExA(pattern.c_str(), FindExInfoBasic, &entry,
                                             FindExSearchNameMatch, nullptr, 0);
    // A folder that cannot be searched gives the same empty list as an empty one.
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string_view name = entry.cFileName;
        if (name != "." && name != "..") names.emplace_back(name);
    } while (::FindNextFileA(search, &entry));
    ::FindClose(search);
    return names;
}
