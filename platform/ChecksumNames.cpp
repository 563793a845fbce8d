/*
 * Reads and writes the lines of checksum lists. ParseChecksumLine cuts a line from the left into
 * digest, blank, mark and name, and passes the name through UnescapedChecksumName only if the line
 * began with a backslash. EscapedChecksumName does the reverse, and EscapesChecksumName tells
 * whether a name calls for it.
 */
#include "platform/ChecksumNames.h"

#include "platform/PathForm.h"

#include <cctype>

std::optional<std::string> UnescapedChecksumName(std::string_view name) {
    std::string plain;
    plain.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '\\') {
            plain += name[i];
            continue;
        }
        // Steps onto the character after the backslash, and the loop's own increment then passes
        // it; a backslash at the end has none.
        if (++i == name.size()) return std::nullopt;
        switch (name[i]) {
            case '\\':
                plain += '\\';
                break;
            case 'n':
                plain += '\n';
                break;
            case 'r':
                plain += '\r';
                break;
            default:
                return std::nullopt;
        }
    }
    return plain;
}

bool EscapesChecksumName(std::string_view name) {
    for (const char c : name)
        if (c == '\n' || c == '\r' || (c == '\\' && !IsPathSeparator(c))) return true;
    return false;
}

std::string EscapedChecksumName(std::string_view name) {
    std::string escaped;
    escaped.reserve(name.size());
    for (const char c : name) {
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\r':
                escaped += "\\r";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::optional<TChecksumLine> ParseChecksumLine(std::string_view line) {
    const bool escaped = !line.empty() && line.front() == '\\';
    if (escaped) line.remove_prefix(1);
    size_t digits = 0;
    while (digits < line.size() && std::isxdigit(static_cast<unsigned char>(line[digits])))
        ++digits;
    // The size test comes before line[digits], which would otherwise read past the end of a line
    // of digits alone.
    if (digits == 0 || digits == line.size() || (line[digits] != ' ' && line[digits] != '\t'))
        return std::nullopt;
    TChecksumLine parsed;
    parsed.Digits = std::string(line.substr(0, digits));
    std::string_view name = line.substr(digits + 1);
    // Only one mark is dropped, so "ab", three spaces and "x" give the name " x". After a tab the
    // mark goes too, but ToolForm stays false.
    if (!name.empty() && (name.front() == ' ' || name.front() == '*')) {
        parsed.ToolForm = line[digits] == ' ';
        name.remove_prefix(1);
    }
    if (name.empty()) return std::nullopt;
    if (!escaped) {
        parsed.Name = std::string(name);
        return parsed;
    }
    std::optional<std::string> plain = UnescapedChecksumName(name);
    if (!plain) return std::nullopt;
    parsed.Name = std::move(*plain);
    return parsed;
}
