/*
 * Mounts a tmpfs limited to the given number of bytes while the object lives; when that fails,
 * Problem holds the system's reason.
 */
#include "support/SmallFileSystem.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

bool TSmallFileSystem::Supported() { return true; }

TSmallFileSystem::TSmallFileSystem(const std::filesystem::path& at, std::uint64_t size) : FAt(at) {
    std::error_code ignored;
    std::filesystem::create_directories(at, ignored);
    const std::string options = "size=" + std::to_string(size);
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0)
        FMounted = true;
    else
        Problem = std::strerror(errno);
}

TSmallFileSystem::~TSmallFileSystem() {
    // A lazy unmount works even while files there are still open.
    if (FMounted) ::umount2(FAt.c_str(), MNT_DETACH);
}
