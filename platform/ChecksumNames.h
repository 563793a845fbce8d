// The names in checksum lists, as md5sum, sha256sum and their kin escape them.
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

// True when the tools escape `name` (it holds "\", a line feed or a carriage return), and so
// begin its line with "\". Never fails.
bool EscapesChecksumName(std::string_view name);
