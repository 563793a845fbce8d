#include "Expectation.h"

#include "ChecksumNames.h"
#include "LineList.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <utility>

namespace {

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// `text` without the blanks and line breaks around it.
std::string_view Trimmed(std::string_view text) {
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// The number of hexadecimal digits at the start of `text`.
size_t HexRun(std::string_view text) {
    size_t n = 0;
    while (n < text.size() && IsHexDigit(text[n])) ++n;
    return n;
}

// `digits` as a published hash when their count is that of a kind's digest.
std::optional<TPublishedHash> HashOfDigits(std::string_view digits) {
    const std::optional<TDigestKind> kind = DigestKindOfDigits(digits.size());
    if (!kind) return std::nullopt;
    return TPublishedHash{*kind, Upper(digits)};
}

// The line in the form of md5sum and its kin: digest, a blank, a blank or "*" (text or binary
// mode), name.
std::optional<TListedHash> ToolLine(std::string_view line, bool escaped) {
    const size_t digits = HexRun(line);
    std::optional<TPublishedHash> hash = HashOfDigits(line.substr(0, digits));
    if (!hash || digits == line.size() || !IsBlank(line[digits])) return std::nullopt;
    std::string_view name = line.substr(digits + 1);
    if (!name.empty() && (name.front() == ' ' || name.front() == '*')) name.remove_prefix(1);
    if (name.empty()) return std::nullopt;
    if (!escaped) return TListedHash{std::string(name), std::move(*hash)};
    std::optional<std::string> plain = UnescapedChecksumName(name);
    if (!plain) return std::nullopt;
    return TListedHash{std::move(*plain), std::move(*hash)};
}

// The algorithm names of the BSD form as the tools write them (the tools' --tag, BSD's own, and
// OpenSSL's dgst), upper case.
struct TAlgorithmName {
    std::string_view Name;
    TDigestKind Kind;
};
constexpr TAlgorithmName AlgorithmNames[] = {
    {"MD5", TDigestKind::Md5},         {"SHA1", TDigestKind::Sha1},
    {"SHA-1", TDigestKind::Sha1},      {"SHA256", TDigestKind::Sha256},
    {"SHA-256", TDigestKind::Sha256},  {"SHA2-256", TDigestKind::Sha256},
    {"SHA512", TDigestKind::Sha512},   {"SHA-512", TDigestKind::Sha512},
    {"SHA2-512", TDigestKind::Sha512},
};

// The line in the BSD form: "ALGO (name) = digest", or OpenSSL's "ALGO(name)= digest".
std::optional<TListedHash> BsdLine(std::string_view line, bool escaped) {
    const size_t open = line.find('(');
    if (open == std::string_view::npos) return std::nullopt;
    std::string_view algorithm = line.substr(0, open);
    if (!algorithm.empty() && algorithm.back() == ' ') algorithm.remove_suffix(1);
    const std::string upper = Upper(algorithm);
    const auto known = std::find_if(std::begin(AlgorithmNames), std::end(AlgorithmNames),
                                    [&](const TAlgorithmName& a) { return a.Name == upper; });
    if (known == std::end(AlgorithmNames)) return std::nullopt;

    // From the end: the digest, blanks, "=", blanks, ")".
    std::string_view rest = line.substr(open + 1);
    while (!rest.empty() && IsBlank(rest.back())) rest.remove_suffix(1);
    size_t digits = 0;
    while (digits < rest.size() && IsHexDigit(rest[rest.size() - 1 - digits])) ++digits;
    if (digits != DigestKindDigits(known->Kind)) return std::nullopt;
    const std::string_view hex = rest.substr(rest.size() - digits);
    rest.remove_suffix(digits);
    while (!rest.empty() && IsBlank(rest.back())) rest.remove_suffix(1);
    if (rest.empty() || rest.back() != '=') return std::nullopt;
    rest.remove_suffix(1);
    while (!rest.empty() && IsBlank(rest.back())) rest.remove_suffix(1);
    if (rest.empty() || rest.back() != ')') return std::nullopt;
    rest.remove_suffix(1);
    if (rest.empty()) return std::nullopt;

    TPublishedHash hash{known->Kind, Upper(hex)};
    if (!escaped) return TListedHash{std::string(rest), std::move(hash)};
    std::optional<std::string> plain = UnescapedChecksumName(rest);
    if (!plain) return std::nullopt;
    return TListedHash{std::move(*plain), std::move(hash)};
}

// The parts of a path or listed name between its "/"s, leaving out empty ones and ".".
std::vector<std::string_view> PathParts(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (!part.empty() && part != ".") parts.push_back(part);
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

std::string_view LastPart(std::string_view path) {
    const std::vector<std::string_view> parts = PathParts(path);
    return parts.empty() ? std::string_view() : parts.back();
}

// How many names a sum-up gives of the files that went one way; the hover stays a few lines.
constexpr size_t NamesShown = 3;

// "a", "a, b", "a, b, c" or "a, b, c and 4 more" for `count` files of which `names` are the first.
std::string NameList(size_t count, const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    if (count > names.size()) text += " and " + std::to_string(count - names.size()) + " more";
    return text;
}

// The reason a conflicting file does not match, after its name.
std::string ConflictReason(TDigestKind kind) {
    return std::string("listed with two different ") + DigestKindName(kind) + " hashes";
}

}  // namespace

std::optional<TPublishedHash> ParsePublishedHash(std::string_view text) {
    text = Trimmed(text);
    if (HexRun(text) != text.size()) return std::nullopt;
    return HashOfDigits(text);
}

std::vector<TListedHash> ParseChecksumList(std::string_view text) {
    TLineList lines;
    lines.SetText(std::string(text));
    std::vector<TListedHash> listed;
    for (size_t i = 0; i < lines.Count(); ++i) {
        const std::string whole = lines.Line(i);
        std::string_view line = whole;
        // Pages often indent what they quote.
        while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
        const bool escaped = !line.empty() && line.front() == '\\';
        if (escaped) line.remove_prefix(1);
        std::optional<TListedHash> entry = ToolLine(line, escaped);
        if (!entry) entry = BsdLine(line, escaped);
        if (entry) listed.push_back(std::move(*entry));
    }
    return listed;
}

std::string CheckText(const TCheck& check) {
    const std::string kind = DigestKindName(check.Kind);
    switch (check.Verdict) {
        case TVerdict::Unchecked:
            return std::string();
        case TVerdict::Match:
            return check.FromList ? "Matches the " + kind + " hash listed for " + check.Name
                                  : "Matches the expected " + kind + " hash";
        case TVerdict::Mismatch:
            if (check.Conflicting)
                return "Does not match: " + check.Name + " is " + ConflictReason(check.Kind);
            return check.FromList
                       ? "Does not match the " + kind + " hash listed for " + check.Name + ": " +
                             check.Expected
                       : "Does not match the expected " + kind + " hash: " + check.Expected;
        case TVerdict::NotListed:
            return "The checksum list does not name " + check.Name;
    }
    return std::string();
}

TExpectation TExpectation::FromText(std::string_view text) {
    if (text.size() > ExpectationTextLimit) {
        text = text.substr(0, ExpectationTextLimit);
        const size_t lastBreak = text.find_last_of("\r\n");
        if (lastBreak != std::string_view::npos) text = text.substr(0, lastBreak + 1);
    }
    TExpectation expectation;
    expectation.FHash = ParsePublishedHash(text);
    if (expectation.FHash) return expectation;
    expectation.FLines = ParseChecksumList(text);
    for (size_t i = 0; i < expectation.FLines.size(); ++i)
        expectation.FByName.emplace(LastPart(expectation.FLines[i].Name), i);
    return expectation;
}

std::vector<const TListedHash*> TExpectation::LinesFor(std::string_view path) const {
    const std::vector<std::string_view> pathParts = PathParts(path);
    std::vector<const TListedHash*> lines;
    if (pathParts.empty()) return lines;
    const auto [first, last] = FByName.equal_range(std::string(pathParts.back()));
    for (auto it = first; it != last; ++it) {
        const TListedHash& line = FLines[it->second];
        const std::vector<std::string_view> nameParts = PathParts(line.Name);
        if (nameParts.size() <= pathParts.size() &&
            std::equal(nameParts.rbegin(), nameParts.rend(), pathParts.rbegin()))
            lines.push_back(&line);
    }
    // In the list's order, whatever order the index keeps.
    std::sort(lines.begin(), lines.end());
    return lines;
}

TDigestKinds TExpectation::KindsFor(std::string_view path) const {
    TDigestKinds kinds;
    if (FHash) kinds.Add(FHash->Kind);
    for (const TListedHash* line : LinesFor(path)) kinds.Add(line->Hash.Kind);
    return kinds;
}

TCheck TExpectation::Check(std::string_view path, const TDigestTexts& digests) const {
    TCheck check;
    check.Name = std::string(LastPart(path));
    if (FHash) {
        check.Kind = FHash->Kind;
        check.Expected = FHash->Digits;
        check.Verdict = DigestText(digests, check.Kind) == check.Expected ? TVerdict::Match
                                                                          : TVerdict::Mismatch;
        return check;
    }
    if (FLines.empty()) return check;
    check.FromList = true;
    const std::vector<const TListedHash*> lines = LinesFor(path);
    if (lines.empty()) {
        check.Verdict = TVerdict::NotListed;
        return check;
    }
    // The strongest kind first: its mismatch is the one to report, its match the one to name.
    check.Verdict = TVerdict::Match;
    bool named = false;
    for (size_t k = DigestKindCount; k-- > 0;) {
        const auto kind = static_cast<TDigestKind>(k);
        const TListedHash* published = nullptr;
        for (const TListedHash* line : lines) {
            if (line->Hash.Kind != kind) continue;
            if (published && line->Hash.Digits != published->Hash.Digits) {
                check.Verdict = TVerdict::Mismatch;
                check.Conflicting = true;
                check.Kind = kind;
                check.Expected = published->Hash.Digits;
                return check;
            }
            published = line;
        }
        if (!published) continue;
        if (!named) {
            named = true;
            check.Kind = kind;
            check.Expected = published->Hash.Digits;
        }
        if (DigestText(digests, kind) != published->Hash.Digits) {
            check.Verdict = TVerdict::Mismatch;
            check.Kind = kind;
            check.Expected = published->Hash.Digits;
            return check;
        }
    }
    return check;
}

void TListTally::Add(TNamed& named, std::string name) {
    if (named.Count++ < NamesShown) named.Names.push_back(std::move(name));
}

void TListTally::Add(const TCheck& check) {
    if (!check.FromList) return;
    if (FCount++ == 0) FFirst = check;
    switch (check.Verdict) {
        case TVerdict::Match:
            ++FMatched;
            break;
        case TVerdict::Mismatch:
            Add(FMismatched, check.Conflicting
                                 ? check.Name + " (" + ConflictReason(check.Kind) + ")"
                                 : check.Name);
            break;
        case TVerdict::NotListed:
            Add(FNotListed, check.Name);
            break;
        case TVerdict::Unchecked:
            break;
    }
}

std::string TListTally::Text() const {
    if (FCount <= 1) return CheckText(FFirst);
    std::string text = FMatched == FCount
                           ? "All " + std::to_string(FCount) + " files match the checksum list"
                           : std::to_string(FMatched) + " of " + std::to_string(FCount) +
                                 " files match the checksum list";
    if (FMismatched.Count > 0)
        text += "; " + std::to_string(FMismatched.Count) +
                (FMismatched.Count == 1 ? " does not match: " : " do not match: ") +
                NameList(FMismatched.Count, FMismatched.Names);
    if (FNotListed.Count > 0)
        text += "; " + std::to_string(FNotListed.Count) +
                (FNotListed.Count == 1 ? " is not listed: " : " are not listed: ") +
                NameList(FNotListed.Count, FNotListed.Names);
    return text;
}
