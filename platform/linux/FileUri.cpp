#include "FileUri.h"

#include "PercentEscape.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Whether `host`, as a file URI names it, is this machine.
bool IsThisMachine(std::string_view host) {
    if (host.empty() || SameLetters(host, "localhost")) return true;
    char name[HOST_NAME_MAX + 1] = {};
    return ::gethostname(name, sizeof(name) - 1) == 0 && SameLetters(host, name);
}

}  // namespace

std::optional<std::string> LocalPathOfUri(std::string_view uri) {
    constexpr std::string_view scheme = "file:";
    if (uri.size() < scheme.size() || !SameLetters(uri.substr(0, scheme.size()), scheme))
        return std::nullopt;
    uri.remove_prefix(scheme.size());
    // "file:/path" names no host at all; "file://host/path" names one, empty for this machine.
    if (uri.substr(0, 2) == "//") {
        uri.remove_prefix(2);
        const size_t slash = uri.find('/');
        if (slash == std::string_view::npos || !IsThisMachine(uri.substr(0, slash)))
            return std::nullopt;
        uri.remove_prefix(slash);
    }
    // A query or a fragment has no place in a file's name; the shell escapes "?" and "#".
    if (uri.empty() || uri.front() != '/' || uri.find_first_of("?#") != std::string_view::npos)
        return std::nullopt;
    std::optional<std::string> path = PercentUnescaped(uri);
    if (!path || path->find('\0') != std::string::npos) return std::nullopt;
    return path;
}
