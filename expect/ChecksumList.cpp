/*
 * Finds the lines of a text that pair a file name with a digest, and passes over the rest without
 * an error. Each line is tried in the md5sum form first, then in the BSD form. The entries come
 * back in the text's order, a name listed twice included.
 */
#include "expect/ChecksumList.h"

#include "expect/TextParts.h"
#include "platform/ChecksumNames.h"
#include "platform/LineList.h"

#include <optional>
#include <utility>

namespace {

// The line in the form of md5sum and its kin (ParseChecksumLine), its digits as many as a kind's.
std::optional<TListedHash> ToolLine(std::string_view line) {
    std::optional<TChecksumLine> parsed = ParseChecksumLine(line);
    if (!parsed) return std::nullopt;
    // This form names no algorithm, so the number of digits alone decides the kind.
    std::optional<TPublishedHash> hash = PublishedHashOfDigits(parsed->Digits);
    if (!hash) return std::nullopt;
    return TListedHash{std::move(parsed->Name), std::move(*hash)};
}

// The line in the BSD form: "ALGO (name) = digest", or OpenSSL's "ALGO(name)= digest".
std::optional<TListedHash> BsdLine(std::string_view line, bool escaped) {
    const size_t open = line.find('(');
    if (open == std::string_view::npos) return std::nullopt;
    std::string_view algorithm = line.substr(0, open);
    if (!algorithm.empty() && algorithm.back() == ' ') algorithm.remove_suffix(1);
    const std::optional<TDigestKind> kind = DigestKindOfLabel(algorithm);
    if (!kind) return std::nullopt;

    // From the end: the digest, blanks, "=", blanks, ")".
    std::string_view rest = line.substr(open + 1);
    while (!rest.empty() && IsBlank(rest.back())) rest.remove_suffix(1);
    size_t digits = 0;
    while (digits < rest.size() && IsHexDigit(rest[rest.size() - 1 - digits])) ++digits;
    // The whole run of hex digits must fit the named algorithm: a SHA256 line with 63 or 65 digits
    // is refused, not cut.
    if (digits != DigestKindDigits(*kind)) return std::nullopt;
    const std::string_view hex = rest.substr(rest.size() - digits);
    rest.remove_suffix(digits);
    while (!rest.empty() && IsBlank(rest.back())) rest.remove_suffix(1);
    if (rest.empty() || rest.back() != '=') return std::nullopt;
    rest.remove_suffix(1);
    while (!rest.empty() && IsBlank(rest.back())) rest.remove_suffix(1);
    if (rest.empty() || rest.back() != ')') return std::nullopt;
    // Only the last ")" goes, so a name keeps its own: from "a (1).txt)" remains "a (1).txt".
    rest.remove_suffix(1);
    if (rest.empty()) return std::nullopt;

    TPublishedHash hash{*kind, Upper(hex)};
    if (!escaped) return TListedHash{std::string(rest), std::move(hash)};
    std::optional<std::string> plain = UnescapedChecksumName(rest);
    if (!plain) return std::nullopt;
    return TListedHash{std::move(*plain), std::move(hash)};
}

}  // namespace

std::vector<TListedHash> ParseChecksumList(std::string_view text) {
    TLineList lines;
    lines.SetText(std::string(text));
    std::vector<TListedHash> listed;
    for (size_t i = 0; i < lines.Count(); ++i) {
        // Holds the line's text for as long as the views into it are used.
        const std::string whole = lines.Line(i);
        std::string_view line = whole;
        // Pages often indent what they quote.
        while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
        std::optional<TListedHash> entry = ToolLine(line);
        if (!entry) {
            // A leading backslash marks the name as escaped; it is dropped here, as it would
            // otherwise count as part of the algorithm's label.
            const bool escaped = !line.empty() && line.front() == '\\';
            entry = BsdLine(escaped ? line.substr(1) : line, escaped);
        }
        if (entry) listed.push_back(std::move(*entry));
    }
    return listed;
}
