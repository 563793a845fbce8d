#include "platform/FileUri.h"

#include <cctype>

std::optional<std::string> PathOnThisSystem(std::string_view host, const std::string& path) {
    // The bytes are the name's UTF-8, which is the programs' code page here. A host names a
    // share, which the system reaches as "//server/share/name".
    if (!host.empty()) return "//" + std::string(host) + path;
    // "/C:/dir/name": a file on a drive.
    const bool drive = path.size() >= 4 && std::isalpha(static_cast<unsigned char>(path[1])) &&
                       path[2] == ':' && (path[3] == '/' || path[3] == '\\');
    if (!drive) return std::nullopt;
    return path.substr(1);
}
