// Published hashes and checksum lists as users copy them from download pages, and the verdicts
// and hover texts the mark gives for the files checked against them.
#include "expect/Expectation.h"
#include "expect/Tally.h"
#include "platform/PathForm.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Digests of "abc" (RFC 1321, FIPS 180-2), upper case.
const std::string Md5Abc = "900150983CD24FB0D6963F7D28E17F72";
const std::string Sha1Abc = "A9993E364706816ABA3E25717850C26C9CD0D89D";
const std::string Sha256Abc = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
const std::string Sha512Abc =
    "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A3FE"
    "EBBD454D4423643CE80E2A9AC94FA54CA49F";
// Another SHA-256 (of the empty file), for what does not match.
const std::string Sha256Empty = "E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855";

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The digests of a file whose bytes are "abc", every kind computed.
TDigestTexts AbcDigests() { return {Md5Abc, Sha1Abc, Sha256Abc, Sha512Abc}; }

TEST(PublishedHashTest, TheNumberOfDigitsNamesTheAlgorithmWhateverTheCaseAndBlanksAround) {
    struct TCase {
        std::string Text;
        std::optional<TPublishedHash> Hash;
    };
    const TCase cases[] = {
        {Lower(Md5Abc), TPublishedHash{TDigestKind::Md5, Md5Abc}},
        {" " + Sha1Abc + "\n", TPublishedHash{TDigestKind::Sha1, Sha1Abc}},
        {Lower("\t" + Sha256Abc + "\r\n"), TPublishedHash{TDigestKind::Sha256, Sha256Abc}},
        {Lower(Sha512Abc.substr(0, 64)) + Sha512Abc.substr(64),
         TPublishedHash{TDigestKind::Sha512, Sha512Abc}},
        {Md5Abc.substr(1), std::nullopt},                                // 31 digits
        {Sha256Abc + "0", std::nullopt},                                 // 65 digits
        {Md5Abc.substr(1) + "G", std::nullopt},                          // a letter past F
        {"0x" + Md5Abc.substr(2), std::nullopt},                         // a prefix
        {Md5Abc.substr(0, 16) + " " + Md5Abc.substr(16), std::nullopt},  // two halves
        {"", std::nullopt},
    };
    for (const TCase& c : cases) EXPECT_EQ(ParsePublishedHash(c.Text), c.Hash) << c.Text;
}

// Lines as download pages and the tools label a hash: any spelling of the algorithm in any case,
// then blanks, ":" or "="; the digits must be as many as the label's algorithm has. What was
// plainly meant as a hash and is none says why.
TEST(PublishedHashTest, ALabelledLineCountsWhenItsDigitsFitTheLabel) {
    struct TCase {
        std::string Text;
        std::optional<TPublishedHash> Hash;
        std::string Problem;
    };
    const TPublishedHash md5{TDigestKind::Md5, Md5Abc};
    const TPublishedHash sha1{TDigestKind::Sha1, Sha1Abc};
    const TPublishedHash sha256{TDigestKind::Sha256, Sha256Abc};
    const TPublishedHash sha512{TDigestKind::Sha512, Sha512Abc};
    const TCase cases[] = {
        {"SHA-512: " + Lower(Sha512Abc), sha512, ""},
        {"sha256sum = " + Sha256Abc, sha256, ""},
        {"  SHA256\t" + Sha256Abc + "\r\n", sha256, ""},
        {"sha-1:" + Sha1Abc, sha1, ""},
        {"Sha1Sum=" + Sha1Abc, sha1, ""},
        {"md5 " + Md5Abc, md5, ""},
        {"MD5 hash: " + Md5Abc, md5, ""},  // a line of the hash log
        {"SHA-256 checksum: " + Sha256Abc, sha256, ""},
        {"SHA2-256 := " + Sha256Abc, sha256, ""},
        {"SHA-256: " + Sha256Abc.substr(1), std::nullopt,
         "Not understood: a SHA-256 hash has 64 hexadecimal digits, this one 63"},
        {"MD5: " + Sha1Abc, std::nullopt,
         "Not understood: an MD5 hash has 32 hexadecimal digits, this one 40"},
        {Sha256Abc.substr(2), std::nullopt,
         "Not understood: 62 hexadecimal digits are no hash that Sumstone knows (MD5 has 32, "
         "SHA-1 40, SHA-256 64, SHA-512 128)"},
        {"SHA3-256: " + Sha256Abc, std::nullopt, ""},  // an algorithm Sumstone does not know
        {"SHA-256 " + Sha256Abc + " x", std::nullopt, ""},
        {"The MD5 is " + Md5Abc, std::nullopt, ""},
        {"SHA256 (a.iso) = " + Sha256Abc, std::nullopt, ""},  // a list line, not a label
        {"SHA-256:\n" + Sha256Abc, std::nullopt, ""},         // two lines
        {"MD5" + Md5Abc, std::nullopt, ""},                   // nothing between
        {"hello", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ParsePublishedHash(c.Text), c.Hash) << c.Text;
        EXPECT_EQ(PublishedHashProblem(c.Text), c.Problem) << c.Text;
    }
    // A labelled hash on the clipboard is that hash.
    EXPECT_EQ(TExpectation::FromText("SHA-1: " + Sha1Abc).Check("/a", AbcDigests()).Verdict,
              TVerdict::Match);
}

// The lines of the checksum tools and of the BSD form as they write them, with the `*` of binary
// mode and the escapes of names with a backslash or line break in them; every other line is
// left out.
TEST(ChecksumListTest, ReadsEachFormAndLeavesOutWhatIsNoListLine) {
    struct TCase {
        const char* What;
        std::string Text;
        std::vector<TListedHash> Lines;
    };
    const TPublishedHash md5{TDigestKind::Md5, Md5Abc};
    const TPublishedHash sha1{TDigestKind::Sha1, Sha1Abc};
    const TPublishedHash sha256{TDigestKind::Sha256, Sha256Abc};
    const TPublishedHash sha512{TDigestKind::Sha512, Sha512Abc};
    const TCase cases[] = {
        {"text mode", Lower(Sha256Abc) + "  a.iso\n", {{"a.iso", sha256}}},
        {"binary mode", Lower(Md5Abc) + " *a.iso\n", {{"a.iso", md5}}},
        {"one blank", Sha1Abc + " a.iso", {{"a.iso", sha1}}},
        {"blanks in the name", Sha1Abc + "  my  file .iso", {{"my  file .iso", sha1}}},
        {"a star after text mode is the name's", Sha1Abc + "  *a", {{"*a", sha1}}},
        {"folders", Sha512Abc + "  ./amd64/a.iso\r\n", {{"./amd64/a.iso", sha512}}},
        {"escaped",
         "\\" + Sha256Abc + "  back\\\\slash\\nbreak\\r",
         {{"back\\slash\nbreak\r", sha256}}},
        {"backslash unescaped without the mark", Sha256Abc + "  a\\n", {{"a\\n", sha256}}},
        {"unknown escape", "\\" + Sha256Abc + "  a\\t", {}},
        {"BSD form", "SHA256 (a.iso) = " + Lower(Sha256Abc), {{"a.iso", sha256}}},
        {"BSD form, escaped", "\\MD5 (a\\\\b) = " + Md5Abc, {{"a\\b", md5}}},
        {"BSD form, parentheses in the name",
         "SHA512 (a (1).iso) = " + Sha512Abc,
         {{"a (1).iso", sha512}}},
        {"OpenSSL's form", "SHA2-256(a.iso)= " + Sha256Abc, {{"a.iso", sha256}}},
        {"another spelling", "sha-1 (a.iso) = " + Sha1Abc, {{"a.iso", sha1}}},
        {"length that does not fit the name", "SHA256 (a.iso) = " + Sha1Abc, {}},
        {"unknown algorithm", "SHA3-256 (a.iso) = " + Sha256Abc, {}},
        {"length of no algorithm", Sha256Abc + "0  a.iso", {}},
        {"no name", Sha256Abc + "  ", {}},
        {"indented", "    " + Sha256Abc + "  a.iso", {{"a.iso", sha256}}},
        {"a signed list",
         "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\n" + Lower(Md5Abc) + "  a.iso\n" +
             Lower(Sha256Abc) +
             "  b.iso\n-----BEGIN PGP SIGNATURE-----\n\niQIzBAEBCAAdFiEE\n"
             "-----END PGP SIGNATURE-----\n",
         {{"a.iso", md5}, {"b.iso", sha256}}},
        {"a hash alone", Sha256Abc, {}},
    };
    for (const TCase& c : cases) EXPECT_EQ(ParseChecksumList(c.Text), c.Lines) << c.What;
}

// Checks against one published hash: each algorithm, matching and not, named in the texts with
// where the hash came from.
TEST(CheckTest, APublishedHashChecksEveryFileInItsAlgorithm) {
    struct TCase {
        std::string Published;
        TVerdict Verdict;
        std::string Text;
    };
    const TCase cases[] = {
        {Lower(Md5Abc), TVerdict::Match, "Matches the expected MD5 hash@"},
        {Sha1Abc, TVerdict::Match, "Matches the expected SHA-1 hash@"},
        {Sha256Abc, TVerdict::Match, "Matches the expected SHA-256 hash@"},
        {Sha512Abc, TVerdict::Match, "Matches the expected SHA-512 hash@"},
        // A mismatch gives the file's own digest of the algorithm too.
        {Sha256Empty, TVerdict::Mismatch,
         "Does not match the expected SHA-256 hash@: " + Sha256Empty +
             "; this file's SHA-256 hash: " + Sha256Abc},
        {Lower(std::string("E").append(Sha512Abc, 1)), TVerdict::Mismatch,
         "Does not match the expected SHA-512 hash@: " + std::string("E").append(Sha512Abc, 1) +
             "; this file's SHA-512 hash: " + Sha512Abc},
        {Md5Abc.substr(1) + "0", TVerdict::Mismatch,
         "Does not match the expected MD5 hash@: " + Md5Abc.substr(1) +
             "0; this file's MD5 hash: " + Md5Abc},
    };
    const struct {
        TExpectedFrom From;
        std::string Named;  // in place of the "@" in each text
    } froms[] = {{TExpectedFrom::Typed, " (typed)"},
                 {TExpectedFrom::Clipboard, " (on the clipboard)"}};
    for (const auto& from : froms) {
        for (const TCase& c : cases) {
            const TExpectation expectation = TExpectation::FromText(c.Published, from.From);
            const TCheck check = expectation.Check("/home/me/abc.txt", AbcDigests());
            std::string text = c.Text;
            text.replace(text.find('@'), 1, from.Named);
            EXPECT_EQ(check.Verdict, c.Verdict) << c.Published;
            EXPECT_EQ(CheckText(check), text) << c.Published;
        }
    }
}

// The digests that checking a file takes: MD5 alone costs nothing extra; a list asks only for
// the kinds of the lines that name the file.
TEST(CheckTest, AFileNeedsOnlyTheKindsItsExpectationGives) {
    auto kinds = [](std::initializer_list<TDigestKind> list) {
        TDigestKinds set;
        for (TDigestKind kind : list) set.Add(kind);
        return set;
    };
    EXPECT_EQ(TExpectation().KindsFor("/a"), kinds({}));
    EXPECT_EQ(TExpectation::FromText(Md5Abc).KindsFor("/a"), kinds({TDigestKind::Md5}));
    EXPECT_EQ(TExpectation::FromText(Sha512Abc).KindsFor("/a"), kinds({TDigestKind::Sha512}));
    const TExpectation list = TExpectation::FromText(
        "MD5 (a) = " + Md5Abc + "\nSHA256 (a) = " + Sha256Abc + "\n" + Sha1Abc + "  b\n");
    EXPECT_EQ(list.KindsFor("/x/a"), kinds({TDigestKind::Md5, TDigestKind::Sha256}));
    EXPECT_EQ(list.KindsFor("/x/b"), kinds({TDigestKind::Sha1}));
    EXPECT_EQ(list.KindsFor("/x/c"), kinds({}));
}

// Checks against a checksum list: the line for the file by its name, folders that the path must
// end with, a name listed twice with different hashes, a file the list does not name.
TEST(CheckTest, AChecksumListChecksEachFileAgainstTheLinesThatNameIt) {
    const std::string list = Lower(Sha256Abc) + "  abc.iso\n" +           //
                             Sha256Empty + "  corrupt.iso\n" +            //
                             Sha256Abc + "  amd64/deep.iso\n" +           //
                             Sha256Abc + "  ./twice.iso\n" +              //
                             Sha256Empty + "  twice.iso\n" +              //
                             Sha256Abc + "  same.iso\n" +                 //
                             Sha256Abc + "  same.iso\n" +                 //
                             "MD5 (both.iso) = " + Md5Abc + "\n" +        //
                             "SHA512 (both.iso) = " + Sha512Abc + "\n" +  //
                             "MD5 (half.iso) = " + Md5Abc + "\n" +        //
                             "SHA1 (half.iso) = " + Sha1Abc.substr(1) + "0\n";
    const TExpectation expectation = TExpectation::FromText(list);
    ASSERT_TRUE(expectation.IsList());
    struct TCase {
        const char* Path;
        TVerdict Verdict;
        std::string Text;
    };
    const TCase cases[] = {
        {"/dl/abc.iso", TVerdict::Match,
         "Matches the SHA-256 hash listed for abc.iso (on the clipboard)"},
        {"abc.iso", TVerdict::Match,
         "Matches the SHA-256 hash listed for abc.iso (on the clipboard)"},
        {"/dl/corrupt.iso", TVerdict::Mismatch,
         "Does not match the SHA-256 hash listed for corrupt.iso (on the clipboard): " +
             Sha256Empty + "; this file's SHA-256 hash: " + Sha256Abc},
        {"/mirror/amd64/deep.iso", TVerdict::Match,
         "Matches the SHA-256 hash listed for deep.iso (on the clipboard)"},
        {"/mirror//amd64/./deep.iso", TVerdict::Match,
         "Matches the SHA-256 hash listed for deep.iso (on the clipboard)"},
        {"/dl/deep.iso", TVerdict::NotListed,
         "The checksum list (on the clipboard) does not name deep.iso"},
        {"/dl/i386/deep.iso", TVerdict::NotListed,
         "The checksum list (on the clipboard) does not name deep.iso"},
        {"/dl/xamd64/deep.iso", TVerdict::NotListed,
         "The checksum list (on the clipboard) does not name deep.iso"},
        {"/dl/twice.iso", TVerdict::Mismatch,
         "Does not match: twice.iso is listed with two different SHA-256 hashes (on the "
         "clipboard); this file's "
         "SHA-256 hash: " +
             Sha256Abc},
        {"/dl/same.iso", TVerdict::Match,
         "Matches the SHA-256 hash listed for same.iso (on the clipboard)"},
        {"/dl/both.iso", TVerdict::Match,
         "Matches the SHA-512 hash listed for both.iso (on the clipboard)"},
        {"/dl/half.iso", TVerdict::Mismatch,
         "Does not match the SHA-1 hash listed for half.iso (on the clipboard): " +
             Sha1Abc.substr(1) + "0; this file's SHA-1 hash: " + Sha1Abc},
        {"/dl/ABC.ISO", TVerdict::NotListed,
         "The checksum list (on the clipboard) does not name ABC.ISO"},
    };
    for (const TCase& c : cases) {
        const TCheck check = expectation.Check(c.Path, AbcDigests());
        EXPECT_EQ(check.Verdict, c.Verdict) << c.Path;
        EXPECT_EQ(CheckText(check), c.Text) << c.Path;
    }
    // Nothing expected: no verdict, no text.
    EXPECT_EQ(TExpectation().Check("/dl/abc.iso", AbcDigests()).Verdict, TVerdict::Unchecked);
    EXPECT_EQ(CheckText(TExpectation().Check("/dl/abc.iso", AbcDigests())), "");
}

// A drop's checks summed up: all, some and none matching, a reason for a conflict, a few names
// of each kind and a count of the rest; a drop of one file keeps that file's own text.
TEST(ListTallyTest, SumsUpADropInAFewWords) {
    const std::string list = Sha256Abc + "  a\n" + Sha256Abc + "  b\n" + Sha256Empty + "  c\n" +
                             Sha256Abc + "  d\n" + Sha256Empty + "  d\n" + Sha256Empty + "  e\n" +
                             Sha256Empty + "  f\n" + Sha256Empty + "  g\n";
    const TExpectation expectation = TExpectation::FromText(list);
    struct TCase {
        std::vector<const char*> Paths;
        std::string Text;
    };
    const TCase cases[] = {
        {{"/a"}, "Matches the SHA-256 hash listed for a (on the clipboard)"},
        {{"/a", "/b"}, "All 2 files match the checksum list (on the clipboard)"},
        {{"/a", "/c", "/x", "/b"},
         "2 of 4 files match the checksum list (on the clipboard); 1 does not match: c; 1 is not "
         "listed: x"},
        {{"/d", "/x", "/y"},
         "0 of 3 files match the checksum list (on the clipboard); 1 does not match: d (listed "
         "with two different "
         "SHA-256 hashes); 2 are not listed: x, y"},
        {{"/c", "/e", "/f", "/g", "/d", "/a"},
         "1 of 6 files match the checksum list (on the clipboard); 5 do not match: c, e, f and 2 "
         "more"},
    };
    for (const TCase& c : cases) {
        TListTally tally;
        for (const char* path : c.Paths) tally.Add(expectation.Check(path, AbcDigests()));
        EXPECT_EQ(tally.Count(), c.Paths.size());
        EXPECT_EQ(tally.Text(), c.Text);
    }
    // Checks against a published hash sum up by it; files nothing was expected of count for
    // nothing.
    TListTally hash;
    hash.Add(TExpectation().Check("/x", AbcDigests()));
    hash.Add(TExpectation::FromText(Sha256Abc).Check("/a", AbcDigests()));
    hash.Add(TExpectation::FromText(Sha256Empty).Check("/b", AbcDigests()));
    EXPECT_EQ(hash.Count(), 2u);
    EXPECT_EQ(
        hash.Text(),
        "1 of 2 files match the expected SHA-256 hash (on the clipboard); 1 does not match: b");
}

// A long list is read whole up to the limit; beyond it, and a line that the limit cuts, nothing.
TEST(ExpectationTextTest, ReadsAListOfTenThousandLinesAndNothingPastTheLimit) {
    std::string list;
    for (int i = 0; i < 10000; ++i)
        list += Sha512Abc + "  pool/main/" + std::string(200, 'p') + std::to_string(i) + ".deb\n";
    ASSERT_LT(list.size(), ExpectationTextLimit);
    const TExpectation whole = TExpectation::FromText(list);
    EXPECT_EQ(
        whole.Check("/m/pool/main/" + std::string(200, 'p') + "9999.deb", AbcDigests()).Verdict,
        TVerdict::Match);

    // The line that starts just before the limit is cut by it; the one after it lies past it.
    std::string padded(ExpectationTextLimit - 40, '#');
    padded += "\n" + Sha256Abc + "  cut.iso\n" + Sha256Abc + "  past.iso\n";
    const TExpectation bounded = TExpectation::FromText(Sha256Abc + "  first.iso\n" + padded);
    EXPECT_EQ(bounded.Check("/first.iso", AbcDigests()).Verdict, TVerdict::Match);
    EXPECT_EQ(bounded.Check("/cut.iso", AbcDigests()).Verdict, TVerdict::NotListed);
    EXPECT_EQ(bounded.Check("/past.iso", AbcDigests()).Verdict, TVerdict::NotListed);
}

// A list read from its file: names below the list's folder and only there, each file once in the
// list's order, named as the list names it, the list's name in every text.
TEST(ListFileTest, NamesFilesBelowItsFolderAsTheListGivesThem) {
    const std::string list = Sha256Abc + "  a.iso\n" +                          //
                             Sha256Empty + "  ./sub//b.iso\n" +                 //
                             Sha256Abc + "  /elsewhere/c.iso\n" +               //
                             "\\" + Sha256Abc + "  back\\\\slash\n" +           //
                             Sha256Abc + "  a.iso\n" +                          //
                             "SHA256 (with blank.iso) = " + Sha256Abc + "\n" +  //
                             "# a comment\n";
    const TExpectation expectation = TExpectation::FromList(list, "/dl/SHA256SUMS");
    // In the system's form: on Windows with "\\" between the names, the one that md5sum escaped
    // among them.
    std::vector<std::string> listed = {"/dl/a.iso", "/dl/sub/b.iso", "/elsewhere/c.iso",
                                       "/dl/back\\slash", "/dl/with blank.iso"};
    for (std::string& path : listed) path = NativePath(path);
    EXPECT_EQ(expectation.ListedPaths(), listed);
    struct TCase {
        const char* Path;
        TVerdict Verdict;
        std::string Text;
    };
    const TCase cases[] = {
        {"/dl/a.iso", TVerdict::Match, "Matches the SHA-256 hash listed for a.iso in SHA256SUMS"},
        {"/dl/sub/b.iso", TVerdict::Mismatch,
         "Does not match the SHA-256 hash listed for ./sub//b.iso in SHA256SUMS: " + Sha256Empty +
             "; this file's SHA-256 hash: " + Sha256Abc},
        {"/elsewhere/c.iso", TVerdict::Match,
         "Matches the SHA-256 hash listed for /elsewhere/c.iso in SHA256SUMS"},
        {"/dl/back\\slash", TVerdict::Match,
         "Matches the SHA-256 hash listed for back\\slash in SHA256SUMS"},
        // The same names elsewhere are other files.
        {"/other/a.iso", TVerdict::NotListed,
         "The checksum list in SHA256SUMS does not name a.iso"},
        {"/dl/sub/a.iso", TVerdict::NotListed,
         "The checksum list in SHA256SUMS does not name a.iso"},
    };
    for (const TCase& c : cases) {
        const TCheck check = expectation.Check(c.Path, AbcDigests());
        EXPECT_EQ(check.Verdict, c.Verdict) << c.Path;
        EXPECT_EQ(CheckText(check), c.Text) << c.Path;
    }
    const TCheck mismatch = expectation.Check("/dl/sub/b.iso", AbcDigests());
    EXPECT_EQ(mismatch.Actual, Sha256Abc);
    const TCheck missing = expectation.Missing("/dl/sub/b.iso");
    EXPECT_EQ(missing.Verdict, TVerdict::Missing);
    EXPECT_EQ(CheckText(missing), "./sub//b.iso is missing, listed in SHA256SUMS");
    // A text with no list line names nothing.
    EXPECT_TRUE(TExpectation::FromList(Sha256Abc, "/dl/a.iso.sha256").Empty());
    EXPECT_TRUE(TExpectation::FromList(Sha256Abc, "/dl/a.iso.sha256").ListedPaths().empty());
}

// The summary of a drop checked against a list file, the box's text when not every file
// matched: the list's name, the groups that did not match, up to three names each.
TEST(ListTallyTest, SumsUpAListFileByItsNameWithTheMissingFiles) {
    const std::string list = Sha256Abc + "  a\n" + Sha256Abc + "  b\n" + Sha256Abc + "  c\n" +
                             Sha256Empty + "  d\n" + Sha256Abc + "  e\n" + Sha256Abc + "  f\n" +
                             Sha256Abc + "  g\n" + Sha256Abc + "  h\n";
    const TExpectation expectation = TExpectation::FromList(list, "/dl/SHA256SUMS");
    struct TCase {
        std::string Present;  // the files there, by their one-letter names; the rest are missing
        std::vector<const char*> Checked;
        std::string Summary;
        bool AllMatched;
    };
    const TCase cases[] = {
        {"abc", {"a", "b", "c"}, "All 3 files match SHA256SUMS", true},
        {"abcd",
         {"a", "d", "b", "x", "c"},
         "3 of 5 files match SHA256SUMS; 1 does not match: d; 1 is missing: x",
         false},
        {"",
         {"e", "f", "g", "h"},
         "0 of 4 files match SHA256SUMS; 4 are missing: e, f, g and 1 more",
         false},
        {"a", {"a"}, "1 of 1 file matches SHA256SUMS", true},
        {"", {"a"}, "0 of 1 file matches SHA256SUMS; 1 is missing: a", false},
    };
    for (const TCase& c : cases) {
        TListTally tally;
        for (const char* name : c.Checked) {
            const std::string path = std::string("/dl/") + name;
            tally.Add(c.Present.find(name) != std::string::npos
                          ? expectation.Check(path, AbcDigests())
                          : expectation.Missing(path));
        }
        EXPECT_EQ(tally.Summary(), c.Summary);
        EXPECT_EQ(tally.AllMatched(), c.AllMatched) << c.Summary;
    }
    // Files checked against lists of different names sum up as "the checksum lists".
    TListTally mixed;
    mixed.Add(expectation.Check("/dl/a", AbcDigests()));
    mixed.Add(
        TExpectation::FromList(Sha256Abc + "  a\n", "/x/a.sha256").Check("/x/a", AbcDigests()));
    EXPECT_EQ(mixed.Text(), "All 2 files match the checksum lists");
}

// The drop's verdict: red once any file shown did not match, green only when every checked file
// matched; files the list does not name, and those a cancel left unshown, count for nothing.
TEST(DropVerdictTest, RedWhenAnyFileShownDidNotMatch) {
    const TExpectation list =
        TExpectation::FromText(Sha256Abc + "  ok\n" + Sha256Empty + "  fail\n" + Sha256Abc +
                               "  twice\n" + Sha256Empty + "  twice\n");
    const TExpectation missing = TExpectation::FromList(Sha256Abc + "  gone\n", "/SHA256SUMS");
    struct TCase {
        std::vector<TCheck> Shown;
        TVerdict Verdict;
    };
    auto check = [&](const char* name) {
        return list.Check(std::string("/") + name, AbcDigests());
    };
    const TCase cases[] = {
        {{check("fail"), check("ok")}, TVerdict::Mismatch},
        {{check("ok"), check("fail")}, TVerdict::Mismatch},
        {{check("ok"), check("unlisted")}, TVerdict::Match},
        {{check("ok"), check("twice")}, TVerdict::Mismatch},
        {{check("ok"), missing.Missing("/gone")}, TVerdict::Mismatch},
        {{check("unlisted")}, TVerdict::Unchecked},
        {{TExpectation().Check("/ok", AbcDigests())}, TVerdict::Unchecked},
        {{}, TVerdict::Unchecked},
        {{TExpectation::FromText(Md5Abc).Check("/x", AbcDigests()), check("ok")}, TVerdict::Match},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        TListTally verdict;
        for (const TCheck& shown : cases[i].Shown) verdict.Add(shown);
        EXPECT_EQ(verdict.Verdict(), cases[i].Verdict) << "case " << i;
    }
}

}  // namespace
