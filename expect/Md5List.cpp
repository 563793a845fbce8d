/*
 * Reads pairs of path and MD5 digest back out of the hash log's text and writes them as checksum
 * lines. Md5ListFile settles the target's name first, since the folder it lies in decides how
 * files are named; Md5ListOfLog then passes each entry from LoggedFiles through ChecksumLine.
 * Nothing is stored between calls.
 */
#include "expect/Md5List.h"

#include "platform/ChecksumNames.h"
#include "platform/LineList.h"
#include "platform/PathForm.h"

#include <cctype>
#include <utility>

namespace {

// The starts of an entry's first two lines and its last line, as the window logs them.
constexpr std::string_view PathLabel = "Checked the file: ";
constexpr std::string_view DigestLabel = "MD5 hash: ";
constexpr std::string_view EntrySeparator = "------------------------------";

constexpr size_t Md5Digits = 32;

// The digest of an "MD5 hash: " line in lower case; "" when the rest of the line is not one.
std::string DigestOf(std::string_view line) {
    if (!line.starts_with(DigestLabel)) return std::string();
    const std::string_view digits = line.substr(DigestLabel.size());
    if (digits.size() != Md5Digits) return std::string();
    std::string lower;
    // The casts to unsigned char matter: the cctype functions are undefined for negative values
    // other than EOF, which a plain char can hold.
    for (const char c : digits) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::string();
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

// Whether `line` ends a path that the log shows across lines.
bool EndsPath(std::string_view line) {
    // A label needs only to start the line, but the separator must be the whole of it.
    return line.starts_with(DigestLabel) || line.starts_with(PathLabel) || line == EntrySeparator;
}

}  // namespace

std::vector<TLoggedFile> LoggedFiles(std::string_view log) {
    const std::vector<std::string_view> lines = SplitLines(log);
    std::vector<TLoggedFile> files;
    size_t i = 0;
    while (i < lines.size()) {
        if (!lines[i].starts_with(PathLabel)) {
            ++i;
            continue;
        }
        std::string path(lines[i].substr(PathLabel.size()));
        size_t next = i + 1;
        for (; next < lines.size() && !EndsPath(lines[next]); ++next)
            path.append("\n").append(lines[next]);
        // Moves on to the line that ended the path, not past it. If that is another path line, as
        // when an entry lacks its digest, the next round starts a new entry there.
        i = next;
        if (next == lines.size()) break;
        std::string digest = DigestOf(lines[next]);
        if (digest.empty()) continue;
        i = next + 1;
        files.push_back({std::move(path), std::move(digest)});
    }
    return files;
}

std::string ChecksumName(std::string_view path, std::string_view folder) {
    // The folder's own separator, or the one that follows it in `path`.
    const size_t below =
        folder.size() + (!folder.empty() && IsPathSeparator(folder.back()) ? 0 : 1);
    // The size test keeps the index in range and the name from becoming empty. For folder "/data",
    // `below` is 6: "/data/a.bin" becomes "a.bin", while "/database/a.bin" has "b" at index 5 and
    // stays whole.
    if (path.size() > below && IsPathSeparator(path[below - 1]) &&
        SamePath(path.substr(0, folder.size()), folder))
        path.remove_prefix(below);
    return NativePath(std::string(path));
}

std::string ChecksumLine(std::string_view digest, std::string_view path, std::string_view folder) {
    const std::string name = ChecksumName(path, folder);
    const bool escaped = EscapesChecksumName(name);
    std::string line;
    if (escaped) line += '\\';
    line += digest;
    line += "  ";
    line += escaped ? EscapedChecksumName(name) : name;
    line += '\n';
    return line;
}

std::string ListFolder(std::string_view target) {
    const std::string_view folder = PathFolder(target);
    return folder.empty() ? "." : std::string(folder);
}

std::string Md5ListOfLog(std::string_view log, std::string_view folder) {
    std::string list;
    for (const TLoggedFile& file : LoggedFiles(log))
        list += ChecksumLine(file.Md5, file.Path, folder);
    return list;
}

std::string Md5ListName(std::string_view chosen) {
    std::string name(chosen);
    // The test minds case: "sums.MD5" becomes "sums.MD5.md5".
    if (!name.ends_with(".md5")) name += ".md5";
    return name;
}

TMd5ListFile Md5ListFile(std::string_view chosen, std::string_view log) {
    std::string target = Md5ListName(chosen);
    // Must come before the return, which moves `target` away.
    std::string bytes = Md5ListOfLog(log, ListFolder(target));
    return {std::move(target), std::move(bytes)};
}
