// Small pieces of text reading shared by the readers of what the user expects: digits, blanks
// and the parts of a path.
#pragma once

#include "platform/PathForm.h"

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

inline bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// `text` in upper case. Never fails but for memory.
inline std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// The number of hexadecimal digits at the start of `text`. Never fails.
inline size_t HexRun(std::string_view text) {
    size_t n = 0;
    while (n < text.size() && IsHexDigit(text[n])) ++n;
    return n;
}

// The parts of a path or listed name between its separators (IsPathSeparator), leaving out empty
// ones and ".". Never fails but for memory.
inline std::vector<std::string_view> PathParts(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        size_t slash = 0;
        while (slash < path.size() && !IsPathSeparator(path[slash])) ++slash;
        const std::string_view part = path.substr(0, slash);
        if (!part.empty() && part != ".") parts.push_back(part);
        if (slash == path.size()) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

// The last of PathParts; "" for none. Never fails but for memory.
inline std::string_view LastPart(std::string_view path) {
    const std::vector<std::string_view> parts = PathParts(path);
    return parts.empty() ? std::string_view() : parts.back();
}
