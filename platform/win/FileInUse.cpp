#include "platform/FileInUse.h"

#include "platform/win/Handle.h"

// A program's executable and DLLs are mapped while it runs, and the system then refuses to open
// them for writing with a sharing violation, as it does for a file another process holds
// without write sharing; the file writer meets the same refusal.
bool FileInUse(const std::string& path) {
    const THandle file(::CreateFileA(path.c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Valid()) return false;
    const DWORD error = ::GetLastError();
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}
