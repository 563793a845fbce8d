#include "expect/Expectation.h"

#include "platform/ChecksumNames.h"
#include "platform/LineList.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <unordered_set>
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

// The algorithm that `label` names, as labels on download pages and the tools' names give it:
// one of AlgorithmNames, that name with "sum" after it ("sha256sum"), or with a word such as
// "hash" after a blank ("MD5 hash"); any case.
std::optional<TDigestKind> KindOfLabel(std::string_view label) {
    std::string upper = Upper(label);
    const size_t blank = upper.find_first_of(" \t");
    if (blank != std::string::npos) {
        std::string_view word = std::string_view(upper).substr(blank);
        while (!word.empty() && IsBlank(word.front())) word.remove_prefix(1);
        if (word != "HASH" && word != "CHECKSUM" && word != "DIGEST" && word != "SUM")
            return std::nullopt;
        upper.resize(blank);
    } else if (upper.size() > 3 && upper.ends_with("SUM")) {
        upper.resize(upper.size() - 3);
    }
    const auto known = std::find_if(std::begin(AlgorithmNames), std::end(AlgorithmNames),
                                    [&](const TAlgorithmName& a) { return a.Name == upper; });
    if (known == std::end(AlgorithmNames)) return std::nullopt;
    return known->Kind;
}

// A line "<label><blanks, ":" or "="><digits>" whose label names an algorithm, its digits as
// many as they come.
struct TLabelledDigits {
    TDigestKind Kind;
    std::string_view Digits;
};
std::optional<TLabelledDigits> LabelledDigits(std::string_view line) {
    size_t digits = 0;
    while (digits < line.size() && IsHexDigit(line[line.size() - 1 - digits])) ++digits;
    if (digits == 0) return std::nullopt;
    const std::string_view hex = line.substr(line.size() - digits);
    std::string_view label = line.substr(0, line.size() - digits);
    const auto isSeparator = [](char c) { return IsBlank(c) || c == ':' || c == '='; };
    if (label.empty() || !isSeparator(label.back())) return std::nullopt;
    while (!label.empty() && isSeparator(label.back())) label.remove_suffix(1);
    if (label.empty()) return std::nullopt;
    const std::optional<TDigestKind> kind = KindOfLabel(label);
    if (!kind) return std::nullopt;
    return TLabelledDigits{*kind, hex};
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

// `name` as the path of a file whose list lies in `folder`: below the folder unless it starts
// with "/", with "." parts and doubled "/" left out.
std::string JoinedPath(std::string_view folder, std::string_view name) {
    const bool absolute = name.starts_with('/') || (!folder.empty() && folder.front() == '/');
    std::vector<std::string_view> parts;
    if (!name.starts_with('/')) parts = PathParts(folder);
    for (std::string_view part : PathParts(name)) parts.push_back(part);
    std::string path;
    for (std::string_view part : parts) {
        if (absolute || !path.empty()) path += '/';
        path += part;
    }
    return path.empty() && absolute ? "/" : path;
}

// The folder of the file at `path`: what comes before its last "/" ("/" for a file at the top,
// "" for a bare name).
std::string_view FolderOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return std::string_view();
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// The first ExpectationTextLimit bytes of `text`, cut after the last whole line among them.
std::string_view Bounded(std::string_view text) {
    if (text.size() > ExpectationTextLimit) {
        text = text.substr(0, ExpectationTextLimit);
        const size_t lastBreak = text.find_last_of("\r\n");
        if (lastBreak != std::string_view::npos) text = text.substr(0, lastBreak + 1);
    }
    return text;
}

// The reason a conflicting file does not match, after its name.
std::string ConflictReason(TDigestKind kind) {
    return std::string("listed with two different ") + DigestKindName(kind) + " hashes";
}

// Where the hash that `check` was against came from, as its texts name it: the list file, or
// where the user gave it.
std::string ExpectedFromText(const TCheck& check) {
    if (!check.ListName.empty()) return " in " + check.ListName;
    return check.From == TExpectedFrom::Typed ? " (typed)" : " (on the clipboard)";
}

}  // namespace

std::string NameList(size_t count, const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    if (count > names.size()) text += " and " + std::to_string(count - names.size()) + " more";
    return text;
}

std::optional<TPublishedHash> ParsePublishedHash(std::string_view text) {
    text = Trimmed(text);
    if (HexRun(text) == text.size()) return HashOfDigits(text);
    const std::optional<TLabelledDigits> labelled = LabelledDigits(text);
    if (!labelled || labelled->Digits.size() != DigestKindDigits(labelled->Kind))
        return std::nullopt;
    return TPublishedHash{labelled->Kind, Upper(labelled->Digits)};
}

std::string PublishedHashProblem(std::string_view text) {
    text = Trimmed(text);
    if (text.empty()) return std::string();
    if (HexRun(text) == text.size()) {
        if (DigestKindOfDigits(text.size())) return std::string();
        return "Not understood: " + std::to_string(text.size()) +
               " hexadecimal digits are no hash that Sumstone knows (MD5 has 32, SHA-1 40, "
               "SHA-256 64, SHA-512 128)";
    }
    const std::optional<TLabelledDigits> labelled = LabelledDigits(text);
    if (!labelled || labelled->Digits.size() == DigestKindDigits(labelled->Kind))
        return std::string();
    const char* article = labelled->Kind == TDigestKind::Md5 ? "an " : "a ";
    return std::string("Not understood: ") + article + DigestKindName(labelled->Kind) +
           " hash has " + std::to_string(DigestKindDigits(labelled->Kind)) +
           " hexadecimal digits, this one " + std::to_string(labelled->Digits.size());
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
    const std::string from = ExpectedFromText(check);
    switch (check.Verdict) {
        case TVerdict::Unchecked:
            return std::string();
        case TVerdict::Match:
            return check.FromList ? "Matches the " + kind + " hash listed for " + check.Name + from
                                  : "Matches the expected " + kind + " hash" + from;
        case TVerdict::Mismatch: {
            // The file's own digest beside the one it failed, so the two can be compared.
            const std::string own = check.Actual.empty()
                                        ? std::string()
                                        : "; this file's " + kind + " hash: " + check.Actual;
            if (check.Conflicting)
                return "Does not match: " + check.Name + " is " + ConflictReason(check.Kind) +
                       from + own;
            return check.FromList ? "Does not match the " + kind + " hash listed for " +
                                        check.Name + from + ": " + check.Expected + own
                                  : "Does not match the expected " + kind + " hash" + from + ": " +
                                        check.Expected + own;
        }
        case TVerdict::NotListed:
            return "The checksum list" + from + " does not name " + check.Name;
        case TVerdict::Missing:
            return check.Name + " is missing" +
                   (check.ListName.empty() ? std::string() : ", listed in " + check.ListName);
    }
    return std::string();
}

TExpectation TExpectation::FromText(std::string_view text, TExpectedFrom from) {
    text = Bounded(text);
    TExpectation expectation;
    expectation.FFrom = from;
    expectation.FHash = ParsePublishedHash(text);
    if (expectation.FHash) return expectation;
    expectation.FLines = ParseChecksumList(text);
    for (size_t i = 0; i < expectation.FLines.size(); ++i)
        expectation.FByName.emplace(LastPart(expectation.FLines[i].Name), i);
    return expectation;
}

TExpectation TExpectation::FromList(std::string_view text, std::string_view listPath) {
    TExpectation expectation;
    expectation.FFrom = TExpectedFrom::ListFile;
    expectation.FListName = std::string(LastPart(listPath));
    expectation.FLines = ParseChecksumList(Bounded(text));
    expectation.FCut = text.size() > ExpectationTextLimit;
    const std::string_view folder = FolderOf(listPath);
    expectation.FShownNames.reserve(expectation.FLines.size());
    for (size_t i = 0; i < expectation.FLines.size(); ++i) {
        TListedHash& line = expectation.FLines[i];
        expectation.FShownNames.push_back(std::move(line.Name));
        line.Name = JoinedPath(folder, expectation.FShownNames.back());
        expectation.FByName.emplace(LastPart(line.Name), i);
    }
    return expectation;
}

std::string TExpectation::ShownName(const TListedHash& line) const {
    if (FShownNames.empty()) return std::string(LastPart(line.Name));
    return FShownNames[static_cast<size_t>(&line - FLines.data())];
}

std::vector<std::string> TExpectation::ListedPaths() const {
    std::vector<std::string> paths;
    std::unordered_set<std::string_view> seen;
    for (const TListedHash& line : FLines)
        if (seen.insert(line.Name).second) paths.push_back(line.Name);
    return paths;
}

TCheck TExpectation::Missing(std::string_view path) const {
    TCheck check;
    check.Verdict = TVerdict::Missing;
    check.FromList = true;
    check.From = FFrom;
    check.ListName = FListName;
    check.ListCut = FCut;
    const std::vector<const TListedHash*> lines = LinesFor(path);
    check.Name = lines.empty() ? std::string(LastPart(path)) : ShownName(*lines.front());
    return check;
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
    check.From = FFrom;
    if (FHash) {
        check.Kind = FHash->Kind;
        check.Expected = FHash->Digits;
        check.Verdict = DigestText(digests, check.Kind) == check.Expected ? TVerdict::Match
                                                                          : TVerdict::Mismatch;
        if (check.Verdict == TVerdict::Mismatch) check.Actual = DigestText(digests, check.Kind);
        return check;
    }
    if (FLines.empty()) return check;
    check.FromList = true;
    check.ListName = FListName;
    check.ListCut = FCut;
    const std::vector<const TListedHash*> lines = LinesFor(path);
    if (lines.empty()) {
        check.Verdict = TVerdict::NotListed;
        return check;
    }
    if (!FShownNames.empty()) check.Name = ShownName(*lines.front());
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
                check.Actual = DigestText(digests, kind);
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
            check.Actual = DigestText(digests, kind);
            return check;
        }
    }
    return check;
}

void TListTally::Add(TNamed& named, std::string name) {
    if (named.Count++ < NamesShown) named.Names.push_back(std::move(name));
}

void TListTally::Add(const TCheck& check) {
    if (!check.FromList && check.Verdict == TVerdict::Unchecked) return;
    const std::string expected =
        !check.FromList ? std::string("the expected ") + DigestKindName(check.Kind) + " hash" +
                              ExpectedFromText(check)
        : check.ListName.empty() ? "the checksum list" + ExpectedFromText(check)
                                 : check.ListName;
    FListCut = FListCut || check.ListCut;
    if (FCount++ == 0) {
        FFirst = check;
        FExpected = expected;
    } else if (expected != FExpected) {
        FSeveralLists = true;
    }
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
        case TVerdict::Missing:
            Add(FMissing, check.Name);
            break;
        case TVerdict::Unchecked:
            break;
    }
}

std::string TListTally::Text() const {
    if (FCount <= 1) return CheckText(FFirst);
    return Summary();
}

std::string TListTally::Summary() const {
    const std::string list = FSeveralLists ? std::string("the checksum lists") : FExpected;
    std::string text = FMatched == FCount && FCount > 1
                           ? "All " + std::to_string(FCount) + " files match " + list
                           : std::to_string(FMatched) + " of " + std::to_string(FCount) +
                                 (FCount == 1 ? " file matches " : " files match ") + list;
    if (FMismatched.Count > 0)
        text += "; " + std::to_string(FMismatched.Count) +
                (FMismatched.Count == 1 ? " does not match: " : " do not match: ") +
                NameList(FMismatched.Count, FMismatched.Names);
    if (FNotListed.Count > 0)
        text += "; " + std::to_string(FNotListed.Count) +
                (FNotListed.Count == 1 ? " is not listed: " : " are not listed: ") +
                NameList(FNotListed.Count, FNotListed.Names);
    if (FMissing.Count > 0)
        text += "; " + std::to_string(FMissing.Count) +
                (FMissing.Count == 1 ? " is missing: " : " are missing: ") +
                NameList(FMissing.Count, FMissing.Names);
    if (FListCut) {
        text.append("; only the first ").append(std::to_string(ExpectationTextLimit >> 20));
        text.append(FSeveralLists ? " MiB of a list" : " MiB of the list");
        text.append(" were read: files it names past them were not checked");
    }
    return text;
}

void TDropVerdict::Add(const TCheck& check) {
    switch (check.Verdict) {
        case TVerdict::Match:
            if (FVerdict == TVerdict::Unchecked) FVerdict = TVerdict::Match;
            break;
        case TVerdict::Mismatch:
        case TVerdict::Missing:
            FVerdict = TVerdict::Mismatch;
            break;
        case TVerdict::NotListed:
        case TVerdict::Unchecked:
            break;
    }
}
