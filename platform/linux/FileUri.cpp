#include "platform/FileUri.h"

#include <strings.h>
#include <unistd.h>

#include <climits>

std::optional<std::string> PathOnThisSystem(std::string_view host, const std::string& path) {
    if (host.empty()) return path;
    // The machine's own name is this machine; no other host's files are reached by path.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof(name) - 1) != 0 ||
        ::strcasecmp(name, std::string(host).c_str()) != 0)
        return std::nullopt;
    return path;
}
