#include "StandInSystem.h"

#include <windows.h>

// The stand-in keeps what it was started with here.
void LetGoOfStartersOutput() {}

void AppendInOneWrite(const std::string& path, const std::string& line) {
    // Opened for appending only, every write goes to the end as one piece.
    const HANDLE file = ::CreateFileA(path.c_str(), FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    ::CloseHandle(file);
}
