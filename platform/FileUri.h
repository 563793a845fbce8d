// File URIs, as a drag of files from the shell carries them ("text/uri-list"): which local file
// each names, as the system's bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Returns the path, as the system's bytes, of the file that `uri` names ("file:///..." with its
// bytes written as %XX, as the shell writes them). Every byte comes back as the shell wrote it,
// also where it is no UTF-8. A host of "localhost" is this machine; on Linux so is the
// machine's own name and any other host names no file, while on Windows another host names a
// share ("\\host\share\...") and the path comes in the system's form (NativePath). Nothing when
// `uri` names no such file: another scheme or host, a malformed escape, a relative or empty path,
// or an escaped zero byte. Throws only std::bad_alloc.
std::optional<std::string> LocalPathOfUri(std::string_view uri);

// The system's half of LocalPathOfUri: the path that a file URI names by `host` ("" for none or
// "localhost", else as written) and `path` (its bytes unescaped, beginning with "/"), or nothing
// where they name no file this system opens by path. Throws only std::bad_alloc.
std::optional<std::string> PathOnThisSystem(std::string_view host, const std::string& path);

// Returns the URIs in `list`, a "text/uri-list" (one URI a line, lines ending in CR LF or LF,
// lines that begin with "#" only comments), in order, blanks around each taken off and empty
// lines left out. Throws only std::bad_alloc.
std::vector<std::string> UrisInList(std::string_view list);
