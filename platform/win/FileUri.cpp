#include "platform/FileUri.h"

#include "platform/PathForm.h"

#include <cctype>

std::optional<std::string> PathOnThisSystem(std::string_view host, const std::string& path) {
    // The bytes are the name's UTF-8, which is the programs' code page here. A host names a
    // share, which the system reaches as "\\server\share\name". The path comes in the system's
    // own form, as the shell's drop gives it.
    if (!host.empty()) return NativePath("//" + std::string(host) + path);
    // "/C:/dir/name": a file on a drive.
    const bool drive = path.size() >= 4 && std::isalpha(static_cast<unsigned char>(path[1])) &&
                       path[2] == ':' && (path[3] == '/' || path[3] == '\\');
    if (!drive) return std::nullopt;
    return NativePath(path.substr(1));
}
