/*
 * Turns a text into an expectation, either one hash or the lines of a checksum list, and judges
 * files against it. FromText and FromList fill the lines and an index of them by the last part of
 * their names. LinesFor searches that index for a path, and KindsFor, Check and Missing rest on
 * it, so the three agree on which lines belong to a file. A caller computes the digests that
 * KindsFor gives, passes them to Check, and gets the words for the verdict from CheckText.
 */
#include "expect/Expectation.h"

#include "expect/TextParts.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace {

// `name` as the path of a file whose list lies in `folder`: below the folder unless it has a root
// of its own, with "." parts and doubled separators left out, in the system's form, whichever
// separators the list and the folder use.
std::string JoinedPath(std::string_view folder, std::string_view name) {
    const size_t nameRoot = PathRootLength(name);
    // A name with a root of its own ignores the folder altogether. Where the separator is "/",
    // folder "/data/sums" and name "./sub//a.bin" give "/data/sums/sub/a.bin", while "/mnt/a.bin"
    // stays as it is.
    const std::string_view from = nameRoot > 0 ? name : folder;
    const size_t root = nameRoot > 0 ? nameRoot : PathRootLength(folder);
    std::string path = NativePath(std::string(from.substr(0, root)));
    std::vector<std::string_view> parts;
    if (nameRoot == 0) parts = PathParts(folder.substr(root));
    for (std::string_view part : PathParts(name.substr(nameRoot))) parts.push_back(part);
    for (std::string_view part : parts) {
        // The root ends in a separator, or is a drive whose current folder the name follows.
        if (path.size() > root) path += PathSeparator();
        path += part;
    }
    return path;
}

// The first ExpectationTextLimit bytes of `text`, cut after the last whole line among them.
std::string_view Bounded(std::string_view text) {
    if (text.size() > ExpectationTextLimit) {
        text = text.substr(0, ExpectationTextLimit);
        // The cut may fall inside a line, and half a name must not be read as a whole one. Text
        // with no line break before the limit is kept as cut.
        const size_t lastBreak = text.find_last_of("\r\n");
        if (lastBreak != std::string_view::npos) text = text.substr(0, lastBreak + 1);
    }
    return text;
}

}  // namespace

std::string NameList(size_t count, const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    // The test also keeps the unsigned subtraction from wrapping when `count` is below the number
    // of names.
    if (count > names.size()) text += " and " + std::to_string(count - names.size()) + " more";
    return text;
}

std::string ConflictReason(TDigestKind kind) {
    return std::string("listed with two different ") + DigestKindName(kind) + " hashes";
}

std::string ExpectedFromText(const TCheck& check) {
    if (!check.ListName.empty()) return " in " + check.ListName;
    return check.From == TExpectedFrom::Typed ? " (typed)" : " (on the clipboard)";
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
            // Tested first because a conflict has no single expected hash to show: Expected holds
            // just the first of the two.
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
    // A single hash wins over a list, and the lines then stay empty, so an expectation never holds
    // both.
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
    // Measured on the whole text, not on the cut one: a caller that reads only the start of a file
    // must pass at least one byte past the limit for this to become true.
    expectation.FCut = text.size() > ExpectationTextLimit;
    const std::string_view folder = PathFolder(listPath);
    expectation.FShownNames.reserve(expectation.FLines.size());
    for (size_t i = 0; i < expectation.FLines.size(); ++i) {
        TListedHash& line = expectation.FLines[i];
        // The listed name is moved out before the joined path replaces it, and FShownNames[i]
        // stays the name of FLines[i]. A list "/data/SHA256SUMS" that names "sub/a.bin" shows
        // "sub/a.bin", holds "/data/sub/a.bin" and is indexed under "a.bin".
        expectation.FShownNames.push_back(std::move(line.Name));
        line.Name = JoinedPath(folder, expectation.FShownNames.back());
        expectation.FByName.emplace(LastPart(line.Name), i);
    }
    return expectation;
}

std::string TExpectation::ShownName(const TListedHash& line) const {
    if (FShownNames.empty()) return std::string(LastPart(line.Name));
    // The line's offset in FLines is its index in FShownNames, so `line` must be an element of
    // FLines itself, not a copy.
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

// Looks up the path's last part in the index, then compares all parts from the end. The pointers
// lead into FLines, so they hold only while its elements stay in place.
std::vector<const TListedHash*> TExpectation::LinesFor(std::string_view path) const {
    const std::vector<std::string_view> pathParts = PathParts(path);
    std::vector<const TListedHash*> lines;
    if (pathParts.empty()) return lines;
    const auto [first, last] = FByName.equal_range(std::string(pathParts.back()));
    for (auto it = first; it != last; ++it) {
        const TListedHash& line = FLines[it->second];
        const std::vector<std::string_view> nameParts = PathParts(line.Name);
        // The length test comes first so that std::equal cannot run past the path's parts. A line
        // "sub/a.bin" fits "/data/sub/a.bin" but not "/data/a.bin", where "sub" meets "data".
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
        // The digits are compared as text, so both sides need the same letter case.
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
    // Testing before the decrement lets the unsigned counter reach 0 and stop. The order relies on
    // the enumerators running from weakest to strongest.
    for (size_t k = DigestKindCount; k-- > 0;) {
        const auto kind = static_cast<TDigestKind>(k);
        const TListedHash* published = nullptr;
        for (const TListedHash* line : lines) {
            if (line->Hash.Kind != kind) continue;
            // Repeated lines with equal digits change nothing; differing ones settle the verdict
            // before the file's digest of this kind is compared. With digits A, A, B for one kind,
            // the third line conflicts and Expected is A.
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
        // Only the first kind found, the strongest, is named for a match. With SHA-256 and MD5
        // lines that both pass, Kind stays SHA-256; if MD5 fails, the block below replaces it with
        // MD5.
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
