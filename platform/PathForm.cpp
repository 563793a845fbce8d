#include "platform/PathForm.h"

namespace {

// Where the last separator of `path` lies, or npos.
size_t LastSeparator(std::string_view path) {
    for (size_t i = path.size(); i-- > 0;)
        if (IsPathSeparator(path[i])) return i;
    return std::string_view::npos;
}

}  // namespace

std::string_view PathFolder(std::string_view path) {
    const size_t root = PathRootLength(path);
    const size_t slash = LastSeparator(path);
    if (slash == std::string_view::npos || slash < root) return path.substr(0, root);
    return path.substr(0, slash);
}

std::string_view PathName(std::string_view path) {
    const size_t root = PathRootLength(path);
    const size_t slash = LastSeparator(path);
    if (slash == std::string_view::npos || slash < root) return path.substr(root);
    return path.substr(slash + 1);
}

std::string PathBelow(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // A folder that is its root without a separator ("C:") names the drive's current folder,
    // which the name follows directly.
    const bool bareRoot = !folder.empty() && PathRootLength(folder) == folder.size();
    if (!folder.empty() && !IsPathSeparator(folder.back()) && !bareRoot) path += PathSeparator();
    path += name;
    return path;
}
