// A file system of its own for a test, small enough to fill: a tmpfs mounted at a folder (the
// tests run as root) and unmounted when the object goes.
#pragma once

#include <sys/mount.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

class TSmallFileSystem {
  public:
    // Mounts a tmpfs of `size` bytes at `at`, a folder made here where it is missing. Mounted()
    // tells whether that worked, Problem why not.
    TSmallFileSystem(const std::filesystem::path& at, std::uint64_t size) : FAt(at) {
        std::error_code ignored;
        std::filesystem::create_directories(at, ignored);
        const std::string options = "size=" + std::to_string(size);
        if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0)
            FMounted = true;
        else
            Problem = std::strerror(errno);
    }
    ~TSmallFileSystem() {
        if (FMounted) ::umount2(FAt.c_str(), MNT_DETACH);
    }
    TSmallFileSystem(const TSmallFileSystem&) = delete;
    TSmallFileSystem& operator=(const TSmallFileSystem&) = delete;

    bool Mounted() const { return FMounted; }
    // The bytes still free for a user.
    std::uint64_t Free() const { return std::filesystem::space(FAt).available; }
    std::string Problem;

  private:
    std::filesystem::path FAt;
    bool FMounted = false;
};
