#include "platform/Exceptions.h"

#include <windows.h>

#include <string_view>

// The system's own words for a Win32 error code (GetLastError), in the language of the user's
// settings, as a box on Windows shows them.
std::string SystemErrorText(int code) {
    char* text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) return "System error " + std::to_string(code);
    const std::string_view words(text, length);
    const auto end = words.find_last_not_of(" \r\n.");
    std::string trimmed(words.substr(0, end == std::string_view::npos ? 0 : end + 1));
    ::LocalFree(text);
    return trimmed;
}

// The system's own full path: absolute, "." and ".." resolved, backslashes throughout. The 8-bit
// call keeps the path's bytes as they are, where a conversion through wide characters might not.
std::string DisplayPath(const std::string& path) {
    if (path.empty()) return path;
    std::string full(MAX_PATH, '\0');
    for (;;) {
        const DWORD length =
            ::GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return path;
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);  // the size needed, its terminating NUL included
    }
}
