#include "platform/FileUri.h"

#include "platform/PercentEscape.h"

#include <algorithm>
#include <cctype>

namespace {

bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::optional<std::string> LocalPathOfUri(std::string_view uri) {
    constexpr std::string_view scheme = "file:";
    if (uri.size() < scheme.size() || !SameLetters(uri.substr(0, scheme.size()), scheme))
        return std::nullopt;
    uri.remove_prefix(scheme.size());
    // "file:/path" names no host at all; "file://host/path" names one, empty for this machine.
    std::string_view host;
    if (uri.substr(0, 2) == "//") {
        uri.remove_prefix(2);
        const size_t slash = uri.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        host = uri.substr(0, slash);
        if (SameLetters(host, "localhost")) host = {};
        uri.remove_prefix(slash);
    }
    // A query or a fragment has no place in a file's name; the shell escapes "?" and "#".
    // (find_first_of makes a call for each byte, which a list of thousands of names feels.)
    if (uri.empty() || uri.front() != '/' ||
        std::any_of(uri.begin(), uri.end(), [](char c) { return c == '?' || c == '#'; }))
        return std::nullopt;
    std::optional<std::string> path = PercentUnescaped(uri);
    if (!path || path->find('\0') != std::string::npos) return std::nullopt;
    return PathOnThisSystem(host, *path);
}

std::vector<std::string> UrisInList(std::string_view list) {
    std::vector<std::string> uris;
    while (!list.empty()) {
        const size_t end = list.find('\n');
        std::string_view line = list.substr(0, end);
        list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (!line.empty() && line.front() != '#') uris.emplace_back(line);
    }
    return uris;
}
