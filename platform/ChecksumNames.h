// The lines of checksum lists and the names in them, as md5sum, sha256sum and their kin write
// them: one reading for the lists a user checks and the manifest of a signed release.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Returns `name` as the tools meant it. They mark a line whose name holds "\" or a line break
// with a leading "\" and write those as "\\", "\n" and "\r"; this undoes that in a name taken
// from such a line. Nothing when `name` holds any other escape or ends in a lone "\". Never
// fails but for memory.
std::optional<std::string> UnescapedChecksumName(std::string_view name);

// Returns `name` as the tools write it on a line that begins with "\": "\", a line feed and a
// carriage return as "\\", "\n" and "\r"; UnescapedChecksumName undoes it. Never fails but for
// memory.
std::string EscapedChecksumName(std::string_view name);

// True when the tools escape `name` (it holds a line feed, a carriage return or a "\" that is
// no separator of the system's paths, as it is on Windows), and so begin its line with "\".
// Never fails.
bool EscapesChecksumName(std::string_view name);

// One line as md5sum and its kin write it: digest, a blank, a blank or "*" (text or binary
// mode), name.
struct TChecksumLine {
    std::string Digits;  // as written: hexadecimal, either case, as many as they come
    std::string Name;    // unescaped
    // Exactly the tools' form: a space, then a space or "*", before the name. A list written by
    // hand may have one blank (a space or a tab) instead.
    bool ToolForm = false;
};

// Returns `line` split as a checksum-list line; a line that begins with "\" has its name
// escaped (UnescapedChecksumName). Nothing when it does not begin with hexadecimal digits, a
// blank and a name, or its name holds an escape that the tools do not write. Never fails but
// for memory.
std::optional<TChecksumLine> ParseChecksumLine(std::string_view line);
