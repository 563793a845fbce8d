// What the user expects the files hashed to be, one published hash or a checksum list of them by
// file name, read from the text given; and each file's verdict against it, in the mark's words.
#pragma once

#include "digest/DigestKind.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A hash as a download page publishes it.
struct TPublishedHash {
    TDigestKind Kind;
    std::string Digits;  // upper case
    bool operator==(const TPublishedHash&) const = default;
};

// Returns `text` as a published hash when it is one, with blanks and line breaks around it: 32,
// 40, 64 or 128 hexadecimal digits (MD5, SHA-1, SHA-256, SHA-512) in either case, or one line
// as download pages label them, "<label><blanks, ":" or "="><digits>" ("SHA-512: 8f3c...",
// "sha256sum = ...", "MD5 hash: ..."), whose label names the algorithm in any case and whose
// digits are as many as that algorithm's; nothing otherwise. Never fails but for memory.
std::optional<TPublishedHash> ParsePublishedHash(std::string_view text);

// Returns what keeps `text` from being a published hash when it was plainly meant as one: a
// labelled line whose digits are too few or too many for its algorithm, or a run of hexadecimal
// digits as long as no algorithm's; "" for a published hash and for any other text. For what
// the user typed, not the clipboard, which often holds unrelated text. Never fails but for
// memory.
std::string PublishedHashProblem(std::string_view text);

// One line of a checksum list: a file's name as listed (unescaped) and its published hash.
struct TListedHash {
    std::string Name;
    TPublishedHash Hash;
    bool operator==(const TListedHash&) const = default;
};

// Returns the checksum-list lines of `text` in their order: the form that md5sum, sha1sum,
// sha256sum and sha512sum write (digest, a blank, a blank or "*", name; a line that begins with
// "\" has "\\", "\n" and "\r" escapes in its name) and the BSD form "ALGO (name) = digest". Any
// other line (a comment, a signature, a digest whose length does not fit its algorithm) is
// skipped. Never fails but for memory.
std::vector<TListedHash> ParseChecksumList(std::string_view text);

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
    // ExpectationTextLimit count, as for FromText): a name it gives without a leading "/" is
    // that of a file in the list's folder or below it, and only that file bears it. Checks
    // name each file as the list does and give the list's name. A text that holds no list
    // line expects nothing. Never fails but for memory.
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
    // and doubled "/" left out. Never fails but for memory.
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

// A drop's checks against a published hash or a checksum list, summed up for the mark's hover
// text.
class TListTally {
  public:
    // Counts `check` when something was expected of its file.
    void Add(const TCheck& check);
    size_t Count() const { return FCount; }
    // True when every file counted matched.
    bool AllMatched() const { return FMatched == FCount; }
    // True when a check counted was against a list cut at ExpectationTextLimit.
    bool ListCut() const { return FListCut; }

    // Returns the hover text after the drop: with one file its own (CheckText), with more the
    // Summary. Never fails but for memory.
    std::string Text() const;
    // Returns the drop summed up: "3 of 5 files match SHA256SUMS; 1 does not match: a.iso; 1 is
    // missing: b.iso", naming the files that do not match, are missing or are not listed, up
    // to three of each. The list is named by its file's name when every check was against that
    // one file, else "the checksum list" ("the checksum lists" for several files); a published
    // hash as "the expected SHA-256 hash". Ends by saying so when a list was cut at
    // ExpectationTextLimit. Never fails but for memory.
    std::string Summary() const;

  private:
    // How many files went one way, and the names of the first few of them.
    struct TNamed {
        size_t Count = 0;
        std::vector<std::string> Names;
    };
    static void Add(TNamed& named, std::string name);

    size_t FCount = 0;
    size_t FMatched = 0;
    TNamed FMismatched;  // a conflict's name with its reason
    TNamed FNotListed;
    TNamed FMissing;
    TCheck FFirst;  // for a drop of one
    // What the checks were against, as the summary names it, and whether several lists were.
    std::string FExpected;
    bool FSeveralLists = false;
    bool FListCut = false;
};

// A drop's verdict for the mark: a mismatch once any file shown did not match what was expected
// of it (a list that names it with two hashes, a listed file missing included), else a match
// once a file matched; Unchecked while nothing was checked. Files a list does not name count
// for nothing.
class TDropVerdict {
  public:
    void Add(const TCheck& check);
    // Unchecked, Match or Mismatch.
    TVerdict Verdict() const { return FVerdict; }

  private:
    TVerdict FVerdict = TVerdict::Unchecked;
};
