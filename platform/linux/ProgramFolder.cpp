/*
 * Finds the running program's folder through its /proc link, with a trailing slash, or empty on
 * failure.
 */
#include "platform/ProgramFolder.h"

#include <filesystem>
#include <system_error>

std::string ProgramFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::string();
    return program.parent_path().string() + "/";
}
