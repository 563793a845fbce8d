#include "platform/ShellStart.h"

#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

// The shell's "open" runs the program as Explorer would: detached, in the caller's current folder,
// inheriting no handle of the caller's.
bool ShellStart(const std::string& path) {
    if (path.empty()) return false;
    // "open" on a folder would show it in Explorer; only a program is started.
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteA(nullptr, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // Values above 32 mean the program started; the others are the shell's error codes.
    return result > 32;
}
