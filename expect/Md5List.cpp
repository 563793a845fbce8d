/*
 * Turns the text of a hash log into a checksum list. Md5ListFile settles the target name first,
 * since the folder taken from it decides which paths Md5ListOfLog shortens. Md5ListOfLog then
 * walks the lines, pairing each path label with the digest line that ends the path.
 */
#include "Md5List.h"

#include "ChecksumNames.h"
#include "LineList.h"

#include <cctype>
#include <utility>
#include <vector>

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
    for (const char c : digits) {
        // The cast matters: isxdigit is undefined for a negative char.
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::string();
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

// Whether `line` ends a path that the log shows across lines.
bool EndsPath(std::string_view line) {
    // A new path label ends the path too, so an entry without a digest does not swallow the next
    // one.
    return line.starts_with(DigestLabel) || line.starts_with(PathLabel) || line == EntrySeparator;
}

}  // namespace

std::string Md5ListOfLog(std::string_view log, std::string_view folder) {
    // The closing slash keeps "/d" from matching "/data/a", while "/d/x/a" becomes "x/a".
    const std::string below =
        folder.ends_with('/') ? std::string(folder) : std::string(folder) + "/";
    const std::vector<std::string_view> lines = SplitLines(log);
    std::string list;
    size_t i = 0;
    while (i < lines.size()) {
        if (!lines[i].starts_with(PathLabel)) {
            ++i;
            continue;
        }
        std::string path(lines[i].substr(PathLabel.size()));
        size_t next = i + 1;
        for (; next < lines.size() && !EndsPath(lines[next]); ++next)
            path += "\n" + std::string(lines[next]);
        // Go on at the line that ended the path, not after it, as it may open the next entry. It
        // lies past the label, so the loop still advances.
        i = next;
        if (next == lines.size()) break;
        const std::string digest = DigestOf(lines[next]);
        if (digest.empty()) continue;
        i = next + 1;
        std::string_view name = path;
        if (name.size() > below.size() && name.starts_with(below)) name.remove_prefix(below.size());
        // The leading backslash tells md5sum that the name on this line is escaped.
        if (EscapesChecksumName(name)) list += '\\';
        list += digest + "  " + EscapedChecksumName(name) + "\n";
    }
    return list;
}

std::string Md5ListName(std::string_view chosen) {
    std::string name(chosen);
    if (!name.ends_with(".md5")) name += ".md5";
    return name;
}

TMd5ListFile Md5ListFile(std::string_view chosen, std::string_view log) {
    std::string target = Md5ListName(chosen);
    const size_t slash = target.rfind('/');
    // "list.md5" gives ".", "/list.md5" gives "/".
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : target.substr(0, slash);
    std::string bytes = Md5ListOfLog(log, folder);
    return {std::move(target), std::move(bytes)};
}
