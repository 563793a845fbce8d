/*
 * Reports small file systems as unsupported; constructing one only records the path and the
 * reason.
 */
#include "support/SmallFileSystem.h"

bool TSmallFileSystem::Supported() { return false; }

TSmallFileSystem::TSmallFileSystem(const std::filesystem::path& at, std::uint64_t)
    : Problem("Windows mounts no file system for a test"), FAt(at) {}

TSmallFileSystem::~TSmallFileSystem() = default;
