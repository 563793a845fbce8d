// A file system of its own for a test, small enough to fill: on Linux a tmpfs mounted at a
// folder (the tests run as root) and unmounted when the object goes (linux/SmallFileSystem.cpp).
// Windows gives a test none (win/SmallFileSystem.cpp): there Supported() is false and nothing is
// ever mounted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

class TSmallFileSystem {
  public:
    // Whether this system can give a test one at all.
    static bool Supported();

    // Mounts a tmpfs of `size` bytes at `at`, a folder made here where it is missing. Mounted()
    // tells whether that worked, Problem why not.
    TSmallFileSystem(const std::filesystem::path& at, std::uint64_t size);
    ~TSmallFileSystem();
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
