/*
 * Handles Windows paths purely as text, without asking the file system: slash and backslash both
 * count as separators, and comparison ignores case.
 */
#include "platform/PathForm.h"

#include <cctype>

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

char PathSeparator() { return '\\'; }

std::string NativePath(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

size_t PathRootLength(std::string_view path) {
    // A drive's root includes the separator after the colon when there is one: "C:\a" gives 3,
    // "C:a" gives 2.
    if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
        return path.size() > 2 && IsPathSeparator(path[2]) ? 3 : 2;
    if (path.empty() || !IsPathSeparator(path[0])) return 0;
    if (path.size() < 2 || !IsPathSeparator(path[1])) return 1;
    // "\\server\share\": the server's name and the share's, each up to its separator.
    size_t end = 2;
    // For "\\srv\share\x" the two passes leave end at 6, then 12; "\\srv\share" returns its whole
    // length, 11.
    for (int names = 0; names < 2; ++names) {
        while (end < path.size() && !IsPathSeparator(path[end])) ++end;
        if (end == path.size()) return end;
        ++end;
    }
    return end;
}

bool SamePath(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = a[i];
        const char y = b[i];
        if (IsPathSeparator(x) && IsPathSeparator(y)) continue;
        // tolower is undefined for a negative char, hence the casts.
        if (std::tolower(static_cast<unsigned char>(x)) !=
            std::tolower(static_cast<unsigned char>(y)))
            return false;
    }
    return true;
}
