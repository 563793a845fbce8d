#include "platform/DownloadSystem.h"

#include "platform/win/Handle.h"

std::optional<std::uint64_t> FreeSpaceAt(const std::string& path) {
    // The folder answers for the file; a folder path must end in a separator.
    std::string folder = FolderOfPath(path);
    if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExA(folder.c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return available.QuadPart;
}

// The sockets' codes come in the system's own error numbers (winerror.h).
bool IsConnectionRefused(long systemError) { return systemError == WSAECONNREFUSED; }
