/*
 * Makes error codes and paths readable as text.
 */
#include "platform/Exceptions.h"

#include <cstring>
#include <filesystem>
#include <string_view>

std::string SystemErrorText(int code) {
    const std::string_view text = std::strerror(code);
    const auto end = text.find_last_not_of(" \r\n.");
    // "Busy." has its last kept character at 3, so 4 remain.
    return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

std::string DisplayPath(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return path;
    // Purely textual: "/a/../b" becomes "/b" even if "/a" is a link.
    return absolute.lexically_normal().string();
}
