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
