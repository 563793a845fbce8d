// What the user expects the files hashed to be, one published hash or a checksum list of them by
// file name, read from the text given; and each file's verdict against it, in the mark's words.
#pragma once

#include "digest/DigestKind.h"
#include "expect/ChecksumList.h"
#include "expect/PublishedHash.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Where what the user expects came from, as the texts name it: a hash typed or pasted into the
// field, one or a list left on the clipboard, or a list read from its file (named by its name).
enum class TExpectedFrom { Typed, Clipboard, ListFile };

// The outcome of checking one file.
enum class TVerdict {
    Unchecked,  // nothing was expected
    Match,
    Mismatch,
    NotListed,  // a checksum list was expected and does not name the file
    Missing,    // a checksum list opened to check names the file, which cannot be read
};

struct TCheck {
    TVerdict Verdict = TVerdict::Unchecked;
    bool FromList = false;
    // The algorithm that the verdict is for, and its published digits: for a mismatch the hash
    // the file failed, for a match the strongest that it passed.
    TDigestKind Kind = TDigestKind::Md5;
    std::string Expected;
    // The list names the file with two different hashes of Kind: a mismatch, whatever the file.
    bool Conflicting = false;
    // The file's own digest of Kind, for a mismatch ("" when it was not computed).
    std::string Actual;
    // The file's name as the texts give it: the last part of its path, or for a list that
    // was read from a file the name that list gives it.
    std::string Name;
    // The name of the list file that the check was against; "" for one pasted or copied.
    std::string ListName;
    // The list was longer than ExpectationTextLimit: what it names past that was not read.
    bool ListCut = false;
    TExpectedFrom From = TExpectedFrom::Typed;
};

// Returns the mark's hover text for one file: "Matches the expected SHA-256 hash (typed)", "Does
// not match the expected SHA-256 hash (on the clipboard): <hash>", their checksum-list forms
// naming the file, each naming where the hash came from (the list file, when the check was
// against one), or "" when nothing was checked. Never fails but for memory.
std::string CheckText(const TCheck& check);

// Returns where the hash that `check` was against came from, as its texts name it after the
// hash: " in <list file>", " (typed)" or " (on the clipboard)". Never fails but for memory.
std::string ExpectedFromText(const TCheck& check);

// Why a file whose list names it with two different hashes of `kind` does not match, after its
// name: "listed with two different SHA-256 hashes". Never fails but for memory.
std::string ConflictReason(TDigestKind kind);

// How much of the text given is read: 4 MiB holds a checksum list of 10,000 SHA-512 lines with
// names of up to 250 characters, parsed in a few milliseconds; a clipboard that holds more (a
// whole file copied by mistake) costs no more than that.
constexpr size_t ExpectationTextLimit = size_t{4} << 20;

class TExpectation {
  public:
    // Nothing expected: every check is Unchecked.
    TExpectation() = default;
    // The published hash `hash`, come `from` where the checks say.
    explicit TExpectation(TPublishedHash hash, TExpectedFrom from = TExpectedFrom::Typed)
        : FHash(std::move(hash)), FFrom(from) {}

    // Reads what the user gave, `from` where the checks say: a published hash, else a checksum
    // list, else nothing. Only the first ExpectationTextLimit bytes count, cut after the last
    // whole line among them. Never fails but for memory.
    static TExpectation FromText(std::string_view text,
                                 TExpectedFrom from = TExpectedFrom::Clipboard);
    // Reads `text` as the checksum list in the file at `listPath` (bytes; only the first
    // ExpectationTextLimit count, as for FromText): a name it gives without a root of its own
    // (PathRootLength), whichever separators it uses, is that of a file in the list's folder or
    // below it, and only that file bears it. Checks name each file as the list does and give the
    // list's name. A text that holds no list line expects nothing. Never fails but for memory.
    static TExpectation FromList(std::string_view text, std::string_view listPath);

    bool Empty() const { return !FHash && FLines.empty(); }
    bool IsList() const { return !FLines.empty(); }

    // Returns the kinds of digest that checking the file at `path` takes: the published hash's,
    // or those of the list's lines for the file; none when nothing is expected of it. Never fails
    // but for memory.
    TDigestKinds KindsFor(std::string_view path) const;

    // Returns the verdict on the file at `path` whose digests are `digests` (at least the kinds
    // that KindsFor gave). A list's lines for the file match when the file's path ends with the
    // folders and the name they give; the file matches when it has every digest they give. A
    // kind that is not in `digests` counts as a mismatch. Never fails but for memory.
    TCheck Check(std::string_view path, const TDigestTexts& digests) const;
    // Returns the verdict on the file at `path`, which a list read by FromList names and which
    // could not be read: Missing. Never fails but for memory.
    TCheck Missing(std::string_view path) const;

    // Returns the paths of the files that a list read by FromList names, each once, in the
    // order of their first lines: the list's folder joined with each relative name, "." parts
    // and doubled separators left out, in the system's form. Never fails but for memory.
    std::vector<std::string> ListedPaths() const;

  private:
    // The list's lines whose names the file at `path` bears.
    std::vector<const TListedHash*> LinesFor(std::string_view path) const;

    // The name that the texts give the file of `line`: as the list gives it.
    std::string ShownName(const TListedHash& line) const;

    std::optional<TPublishedHash> FHash;
    TExpectedFrom FFrom = TExpectedFrom::Typed;
    std::vector<TListedHash> FLines;
    // For a list read by FromList: it was longer than ExpectationTextLimit.
    bool FCut = false;
    // For a list read by FromList: its file's name, and each line's name as the list gives it
    // (FLines hold them joined with the list's folder).
    std::string FListName;
    std::vector<std::string> FShownNames;
    // Each line's index by the last part of its name, so a drop of many files against a long
    // list looks up each file rather than reading the whole list.
    std::unordered_multimap<std::string, size_t> FByName;
};

// How many names a sum-up gives of the files that went one way; the hover and a box stay a few
// lines.
inline constexpr size_t NamesShown = 3;

// Returns "a", "a, b", "a, b, c" or "a, b, c and 4 more" for `count` files of which `names` are
// the first. Never fails but for memory.
std::string NameList(size_t count, const std::vector<std::string>& names);
