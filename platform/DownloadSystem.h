// What a download asks of the system beside the transfer: the room left where it stores, and
// what the system's error code of a failed connect means.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The bytes that the file system holding `path` (the file, or where it does not exist its
// folder) still gives this user; nothing when the system cannot say. Never throws.
std::optional<std::uint64_t> FreeSpaceAt(const std::string& path);

// True when `systemError`, the system's code for a failed connect as the transfer library
// reports it, says that the host refused the connection (nothing listens at that port).
bool IsConnectionRefused(long systemError);
