/*
 * Reports the bytes an ordinary user may still write at a path, and recognises refused
 * connections.
 */
#include "platform/DownloadSystem.h"

#include <sys/statvfs.h>
#include <cerrno>

std::optional<std::uint64_t> FreeSpaceAt(const std::string& path) {
    struct statvfs space {};
    if (::statvfs(path.c_str(), &space) != 0) {
        // A file that does not exist is measured by its folder: "a/b" asks about "a/", "b" about
        // ".".
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        if (errno != ENOENT || ::statvfs(folder.c_str(), &space) != 0) return std::nullopt;
    }
    return std::uint64_t(space.f_bavail) * space.f_frsize;
}

bool IsConnectionRefused(long systemError) { return systemError == ECONNREFUSED; }
