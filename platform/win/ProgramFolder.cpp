/*
 * Finds the folder of the running program's file, doubling the buffer until the path fits; empty
 * when the system call fails.
 */
#include "platform/ProgramFolder.h"

#include <windows.h>

std::string ProgramFolder() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::string();
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);  // cut short: the path is longer than the buffer
    }
    const auto slash = path.find_last_of("\\/");
    // The last separator is kept, so a file name can be appended directly.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
