// Release signatures against what the real minisign program makes: key pairs and signatures are
// made by the CLI in the test, in both of its signature forms, and checked by the updater's
// verifier.
#include "update/ReleaseTrust.h"

#include "support/FileBytes.h"
#include "support/Minisign.h"

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// SHA-256 of "abc" and of no bytes, from FIPS 180-2's examples.
const std::string AbcHex = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string EmptyHex = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Hex digits in pairs become bytes, so the 64 digits of a SHA-256 give 32. The copy is bounded
// only by its source: `hex` must not decode to more bytes than TSha256 holds, and a shorter one
// leaves zeros at the end.
TSha256 DigestOf(const std::string& hex) {
    TSha256 digest{};
    const QByteArray bytes = QByteArray::fromHex(QByteArray::fromStdString(hex));
    std::copy(bytes.begin(), bytes.end(), digest.begin());
    return digest;
}

// Each LF gains a CR whatever stands before it, so the text has to come with lone LFs: "a\n"
// becomes "a\r\n", while "a\r\n" would become "a\r\r\n".
std::string WithCrLf(const std::string& text) {
    std::string converted;
    for (const char c : text) converted += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return converted;
}

// Line `index` (from 0) of `text`, without its line end.
std::string LineOf(const std::string& text, int index) {
    // QList::value gives an empty array for an index past the end, so a signature with too few
    // lines makes the caller's expectation fail instead of stopping the test program.
    return QByteArray::fromStdString(text).split('\n').value(index).toStdString();
}

// `text` with line `index` (from 0) replaced. The line has to exist, as operator[] does not add
// one. Splitting and joining at the same LF keeps the other lines and the final break as they
// were.
std::string WithLine(const std::string& text, int index, const std::string& line) {
    QList<QByteArray> lines = QByteArray::fromStdString(text).split('\n');
    lines[index] = QByteArray::fromStdString(line);
    return lines.join('\n').toStdString();
}

std::string Base64(const QByteArray& bytes) { return bytes.toBase64().toStdString(); }
// Qt's default decoding skips characters outside the alphabet instead of failing, so this is for
// taking apart well-formed keys and signatures, not for telling whether a text is base64.
QByteArray FromBase64(const std::string& text) {
    return QByteArray::fromBase64(QByteArray::fromStdString(text));
}

// The message of the EUntrustedRelease that `verify` throws, or "accepted".
std::string Rejection(const std::function<void()>& verify) {
    // Only EUntrustedRelease is turned into text; another exception passes through and fails the
    // test. "accepted" holds none of the reasons the cases look for, so a release wrongly let
    // through fails them too.
    try {
        verify();
    } catch (const EUntrustedRelease& e) {
        return e.Message();
    }
    return "accepted";
}

using TKeyPair = TMinisignKey;

// The key of a public key line that must parse.
TPublicKey Key(const std::string& line) {
    // ASSERT_TRUE needs a function that returns void, so a line that does not parse is recorded as
    // a failure and the caller goes on with a default key.
    const std::optional<TPublicKey> key = ParsePublicKey(line);
    EXPECT_TRUE(key.has_value()) << "not a public key: " << line;
    return key.value_or(TPublicKey{});
}

// The key pairs are made once and shared by the suite's tests, which only read them. The folder is
// shared as well, so what one test writes there is still there for the next.
class ReleaseTrustTest : public ::testing::Test {
  protected:
    // The folder comes first: MakeKeyPair takes its path from FDir. googletest runs this before
    // the suite's first test, so the statics are empty until then.
    static void SetUpTestSuite() {
        FDir = new QTemporaryDir;
        FPublisher = MakeKeyPair("publisher");
        FStranger = MakeKeyPair("stranger");
    }
    // Deleting the QTemporaryDir also removes the folder with the keys, manifests and release
    // folders made in it.
    static void TearDownTestSuite() { delete FDir; }

    static std::string Path(const std::string& name) {
        return FDir->path().toStdString() + "/" + name;
    }
    static TKeyPair MakeKeyPair(const std::string& name) {
        const TKeyPair pair = MakeMinisignKey(FDir->path().toStdString(), name);
        // An empty public key is taken as the sign that the program failed or is not installed.
        // The expectation does not stop the suite, so tests that need the pair fail after it.
        EXPECT_FALSE(pair.Public.empty())
            << "minisign could not make a key pair (scripts/setup installs it)";
        return pair;
    }
    // The signature file that minisign writes for `manifest` with `comment` as trusted comment.
    static std::string Sign(const std::string& manifest, const std::string& comment,
                            bool legacy = false, const TKeyPair& key = FPublisher) {
        // Each call uses the same file name and overwrites the manifest of the call before. The
        // signature is returned as text, so a test can hold several at once.
        const std::string file = Path("update.sha256");
        WriteBytes(file, manifest);
        // Without this, a signing that fails would leave the signature of an earlier call to be
        // read below as if it were the new one.
        std::remove((file + ".minisig").c_str());
        EXPECT_TRUE(MinisignFile(key, file, comment, legacy)) << "minisign could not sign";
        return ReadBytes(file + ".minisig");
    }

    // Static, because SetUpTestSuite runs without a fixture object and because Sign names
    // FPublisher as a default argument, which a non-static member cannot be. The default is
    // evaluated at each call, by which time the key is made.
    static QTemporaryDir* FDir;
    static TKeyPair FPublisher, FStranger;
};

QTemporaryDir* ReleaseTrustTest::FDir = nullptr;
TKeyPair ReleaseTrustTest::FPublisher, ReleaseTrustTest::FStranger;

// One entry with each of sha256sum's marks: two blanks for text, a blank and "*" for binary. The
// mark is no part of the path. AbcHex and EmptyHex must be defined above this line, as constants
// of one source file are initialised in order.
const std::string Manifest = AbcHex + "  ReleaseNotes.txt\n" + EmptyHex + " *bin/Sumstone\n";

TEST_F(ReleaseTrustTest, SignedManifestGivesEachListedPathItsDigestInEitherForm) {
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "prehashed");
        const std::string signature = Sign(Manifest, "sumstone-release 0.9", legacy);
        // "Ed" signs the manifest itself, "ED" its BLAKE2b-512 digest.
        EXPECT_EQ(FromBase64(LineOf(signature, 1)).left(2), legacy ? "Ed" : "ED");

        // The signature file may have gone through a tool that changes line ends. The global
        // signature covers the trusted comment, so a CR left on that line would make the check
        // fail.
        for (const std::string& form : {signature, WithCrLf(signature)}) {
            const TReleaseManifest manifest =
                VerifyReleaseManifest(Key(FPublisher.Public), Manifest, form, "0.9");
            // Find gives a null pointer for a path that is not listed; the assertion stops the
            // test before the next line dereferences it.
            ASSERT_NE(manifest.Find("ReleaseNotes.txt"), nullptr);
            EXPECT_EQ(*manifest.Find("ReleaseNotes.txt"), DigestOf(AbcHex));
            ASSERT_NE(manifest.Find("bin/Sumstone"), nullptr);
            EXPECT_EQ(*manifest.Find("bin/Sumstone"), DigestOf(EmptyHex));
            // Lookup takes the whole path byte for byte: another case, an added blank or the file
            // name without its folder finds nothing.
            for (const char* unlisted : {"releasenotes.txt", "ReleaseNotes.txt ", "Sumstone", ""})
                EXPECT_EQ(manifest.Find(unlisted), nullptr) << unlisted;
        }
    }
}

// Finish both gives the digest and starts over: "a", "" and "bc" add up to "abc", and a second
// Finish with nothing given in between yields the digest of no bytes.
TEST(Sha256HasherTest, GivesTheSha256OfEveryByteGivenSinceItsLastFinish) {
    TSha256Hasher hasher;
    hasher.Update("a");
    hasher.Update("");
    hasher.Update("bc");
    EXPECT_EQ(hasher.Finish(), DigestOf(AbcHex));
    EXPECT_EQ(hasher.Finish(), DigestOf(EmptyHex));

    // A hasher moved from goes on as the one moved to does.
    hasher.Update("a");
    // Both hashers have "a" behind them after the move, so "bc" completes "abc" in each. Moving
    // therefore has to carry the state over without emptying the source.
    TSha256Hasher moved = std::move(hasher);
    for (TSha256Hasher* each : {&hasher, &moved}) {
        each->Update("bc");
        EXPECT_EQ(each->Finish(), DigestOf(AbcHex));
    }
}

// Each case departs from a good release in one respect, and the expected reason shows which check
// refused it. A case refused for another reason fails, even though the release was turned down.
TEST_F(ReleaseTrustTest, RejectsWhatThePublisherDidNotSignForThisRelease) {
    const std::string prehashed = Sign(Manifest, "sumstone-release 0.9");
    const std::string legacy = Sign(Manifest, "sumstone-release 0.9", true);
    // Still a well-formed manifest, only with another digest for the first file, so reading it
    // cannot be what fails.
    const std::string tampered = WithLine(Manifest, 0, EmptyHex + "  ReleaseNotes.txt");
    // The publisher's key id over the stranger's key: only the signature check can refuse it.
    const std::string sameIdOtherKey =
        Base64(FromBase64(FPublisher.Public).left(10) + FromBase64(FStranger.Public).mid(10));
    // Changing the second byte turns "ED" into "Ed" and leaves key id and signature alone. The
    // verifier then checks the signature against the manifest itself instead of its BLAKE2b-512
    // digest, and it cannot match.
    QByteArray relabelled = FromBase64(LineOf(prehashed, 1));
    relabelled[1] = 'd';

    // Release is the version asked for. In the case of the edited comment it is "1.0", as the
    // edited comment says, so only the global signature can refuse it. The version must match
    // exactly: "0.9 " is not "0.9", nor is "0.9 beta".
    struct TCase {
        const char* Name;
        std::string Key, Manifest, Signature, Release, Reason;
    } cases[] = {
        {"signed by another key", FPublisher.Public, Manifest,
         Sign(Manifest, "sumstone-release 0.9", false, FStranger), "0.9", "signed with key"},
        {"another key under the publisher's key id", sameIdOtherKey, Manifest, prehashed, "0.9",
         "signature does not match"},
        {"manifest tampered, prehashed", FPublisher.Public, tampered, prehashed, "0.9",
         "signature does not match"},
        {"manifest tampered, legacy", FPublisher.Public, tampered, legacy, "0.9",
         "signature does not match"},
        {"prehashed signature relabelled legacy", FPublisher.Public, Manifest,
         WithLine(prehashed, 1, Base64(relabelled)), "0.9", "signature does not match"},
        {"trusted comment edited", FPublisher.Public, Manifest,
         WithLine(prehashed, 2, "trusted comment: sumstone-release 1.0"), "1.0",
         "trusted comment's signature"},
        {"signed for another release", FPublisher.Public, Manifest, prehashed, "1.0",
         "does not name release \"1.0\""},
        {"signed for another release, legacy", FPublisher.Public, Manifest, legacy, "0.9 ",
         "does not name release"},
        {"trusted comment with more than the release", FPublisher.Public, Manifest,
         Sign(Manifest, "sumstone-release 0.9 beta"), "0.9", "does not name release"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string reason = Rejection(
            [&] { VerifyReleaseManifest(Key(c.Key), c.Manifest, c.Signature, c.Release); });
        // Only a part of the message is looked for, so its wording may change around that part.
        // The message also has to stay on one line.
        EXPECT_NE(reason.find(c.Reason), std::string::npos) << reason;
        EXPECT_EQ(reason.find('\n'), std::string::npos);
    }
}

TEST_F(ReleaseTrustTest, MalformedKeysAndSignatureFilesAreRejected) {
    const std::string good = Sign(Manifest, "sumstone-release 0.9");
    // The second byte turns the key's "Ed" into "ED", which is known from signatures but is no key
    // algorithm. The length stays right, so only the algorithm check can refuse it.
    QByteArray otherAlgorithm = FromBase64(FPublisher.Public);
    otherAlgorithm[1] = 'D';
    const std::string key = FPublisher.Public;
    // A byte outside base64's letters where a letter was: the library's reader would take it
    // for another letter, and so a mistyped key for another key.
    const auto withByte = [](std::string text, size_t at, char byte) {
        text[at] = byte;
        return text;
    };

    // The unchanged key parses, so each refusal below comes from the change made to it.
    EXPECT_TRUE(ParsePublicKey(key).has_value());
    struct TKeyCase {
        const char* Name;
        std::string Key;
    } keys[] = {
        {"empty", ""},
        {"not base64", "not a key"},
        {"one character short", key.substr(0, key.size() - 1)},
        {"a blank before it", " " + key},
        {"whole .pub file", FPublisher.PublicFile},
        {"algorithm not Ed", Base64(otherAlgorithm)},
        {"a signature line", LineOf(good, 1)},
        {"a byte of 0x80 in it", withByte(key, 20, '\x80')},
        {"a byte of 0xFF in it", withByte(key, 20, '\xFF')},
        {"base64url's letter", withByte(key, 20, '-')},
    };
    for (const TKeyCase& c : keys) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(ParsePublicKey(c.Key).has_value());
    }

    const std::string signatureLine = LineOf(good, 1);
    std::string notBase64 = signatureLine;
    notBase64[0] = '!';
    QByteArray unknownAlgorithm = FromBase64(signatureLine);
    unknownAlgorithm[1] = 'X';
    // A signature file has exactly four lines: untrusted comment, signature, trusted comment,
    // global signature. The lengths are exact too: 60 letters decode to 45 bytes where 74 are
    // needed, and 65 bytes are one more than an Ed25519 signature has.
    struct TSignatureCase {
        const char* Name;
        std::string Signature;
    } signatures[] = {
        {"empty", ""},
        {"no untrusted comment line", good.substr(good.find('\n') + 1)},
        {"a fifth line", good + "untrusted comment: more\n"},
        {"untrusted comment unmarked", WithLine(good, 0, "signature from minisign secret key")},
        {"no trusted comment prefix", WithLine(good, 2, "sumstone-release 0.9")},
        {"signature cut short", WithLine(good, 1, signatureLine.substr(0, 60))},
        {"signature not base64", WithLine(good, 1, notBase64)},
        {"unknown algorithm", WithLine(good, 1, Base64(unknownAlgorithm))},
        {"global signature missing", WithLine(good, 3, "")},
        {"global signature too long", WithLine(good, 3, Base64(QByteArray(65, 'x')))},
        {"a byte of 0x80 in the signature", WithLine(good, 1, withByte(signatureLine, 20, '\x80'))},
        {"a byte of 0xC3 in the global signature",
         WithLine(good, 3, withByte(LineOf(good, 3), 20, '\xC3'))},
    };
    for (const TSignatureCase& c : signatures) {
        SCOPED_TRACE(c.Name);
        // The whole message is compared, not a part: the key and manifest are good, so each of
        // these files must fail on its format, before a signature check could give another reason.
        EXPECT_EQ(Rejection([&] { VerifyReleaseManifest(Key(key), Manifest, c.Signature, "0.9"); }),
                  "the signature file is not in minisign's format");
    }
}

TEST_F(ReleaseTrustTest, SignedManifestsAreReadAsSha256sumWritesThem) {
    // A leading "\" marks a line with escapes, in which "\\" stands for one backslash. With the
    // C++ escapes taken off, the name here reads a\\b and means a\b.
    const std::string lower = std::string("\\").append(AbcHex).append("  a\\\\b\n");
    QByteArray upper = QByteArray::fromStdString(EmptyHex).toUpper();
    // Entries are the lookups that must succeed, not the full list; for the empty manifest the
    // case shows only that it is accepted.
    struct TCase {
        const char* Name;
        std::string Manifest;
        std::vector<std::pair<std::string, std::string>> Entries;  // path, digest hex
    } cases[] = {
        {"CR LF, no break after the last line",
         AbcHex + "  a\r\n" + EmptyHex + "  b",
         {{"a", AbcHex}, {"b", EmptyHex}}},
        {"blank lines skipped", "\n" + AbcHex + "  a\n\n", {{"a", AbcHex}}},
        {"upper-case digits", upper.toStdString() + "  a\n", {{"a", EmptyHex}}},
        {"path kept whole", AbcHex + "  dir/my notes.txt \n", {{"dir/my notes.txt ", AbcHex}}},
        // A "\\" between names stands for "/", in the manifest as in the list.
        {"escaped backslash", lower, {{"a\\b", AbcHex}, {"a/b", AbcHex}}},
        {"slash looked up as a backslash", AbcHex + "  dir/b\n", {{"dir\\b", AbcHex}}},
        // sha256sum a a
        {"a path twice with one digest", AbcHex + "  a\n" + AbcHex + "  a\n", {{"a", AbcHex}}},
        {"a path in both spellings with one digest", lower + AbcHex + "  a/b\n", {{"a/b", AbcHex}}},
        {"empty manifest", "", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each manifest is really signed, for release "2", so the signature and release checks
        // pass and the result depends on how the lines are read.
        const TReleaseManifest manifest = VerifyReleaseManifest(
            Key(FPublisher.Public), c.Manifest, Sign(c.Manifest, "sumstone-release 2"), "2");
        for (const auto& [path, hex] : c.Entries) {
            ASSERT_NE(manifest.Find(path), nullptr) << path;
            EXPECT_EQ(*manifest.Find(path), DigestOf(hex)) << path;
        }
    }
    // The name as escaped in the file, with two backslashes, must not be found: the reader keeps
    // only the unescaped path.
    EXPECT_EQ(
        VerifyReleaseManifest(Key(FPublisher.Public), lower, Sign(lower, "sumstone-release 2"), "2")
            .Find("a\\\\b"),
        nullptr);

    // Still 64 characters long, so the digit itself is at fault and not the count.
    std::string notHex = AbcHex;
    notHex[0] = 'g';
    // Lines are counted from 1 in the reason. A path may come twice with the same digest, as
    // above, but with two digests a lookup could not tell which one holds, so the manifest is
    // refused. "a\b" and "a/b" count as one path in this.
    struct TBadCase {
        const char* Name;
        std::string Manifest, Reason;
    } bad[] = {
        {"63 digits", AbcHex.substr(1) + "  a\n", "line 1 of"},
        {"a digit that is not hex", notHex + "  a\n", "line 1 of"},
        {"one blank", AbcHex + " a\n", "line 1 of"},
        {"a tab", AbcHex + "\t a\n", "line 1 of"},
        {"no path", AbcHex + "  \n", "line 1 of"},
        {"a path and nothing else", "ReleaseNotes.txt\n", "line 1 of"},
        {"unknown escape", AbcHex + "  a\n\\" + AbcHex + "  a\\tb\n", "line 2 of"},
        {"a path twice", AbcHex + "  a\n" + EmptyHex + "  b\n" + EmptyHex + " *a\n",
         "lists \"a\" twice, with different digests"},
        {"a path in both spellings", lower + EmptyHex + "  a/b\n", "lists \"a/b\" twice"},
    };
    for (const TBadCase& c : bad) {
        SCOPED_TRACE(c.Name);
        const std::string reason = Rejection([&] {
            VerifyReleaseManifest(Key(FPublisher.Public), c.Manifest,
                                  Sign(c.Manifest, "sumstone-release 2"), "2");
        });
        EXPECT_NE(reason.find(c.Reason), std::string::npos) << reason;
    }
}

// A release folder as a publisher uploads it, signed by the script, is what the verifier accepts.
TEST_F(ReleaseTrustTest, SignReleaseSignsEachFileTheSlotsName) {
    // The script is given a folder laid out for upload: the record with the release on its third
    // line, the list of files, and the files themselves under their paths.
    const std::string folder = Path("release");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "/bin")));
    WriteBytes(folder + "/versioninfo.ini", "Sumstone\r\nMD5 hash check\r\n0.9\r\n");
    WriteBytes(folder + "/ReleaseNotes.txt", "abc");
    WriteBytes(folder + "/bin/Sumstone", "");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "/a")));
    WriteBytes(folder + "/a/b", "abc");
    WriteBytes(folder + "/late.txt", "abc");
    // Slots 0 to 9: a repeat, an empty line and one leaving the installation name nothing new;
    // line 10 is no slot.
    WriteBytes(folder + "/update0.9.upd",
               "ReleaseNotes.txt\r\n\r\n../outside.txt\r\nbin/Sumstone\r\nReleaseNotes.txt\r\n"
               "a\\b\r\n\r\n\r\n\r\n\r\nlate.txt\r\n");
    // The two literals are joined by the compiler with nothing between them, so SUMSTONE_SCRIPTS
    // has to end in a separator.
    const QString script = SUMSTONE_SCRIPTS "sign-release";
    const QString secret = QString::fromStdString(FPublisher.SecretPath);

    // Both passes use the same folder, so the second finds the first one's manifest and signature
    // there and must replace them; the algorithm check below would see "ED" if the old signature
    // stayed.
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "prehashed");
        QStringList arguments = {QString::fromStdString(folder), "0.9", secret};
        if (legacy) arguments.prepend("--legacy");
        ASSERT_TRUE(RunsToSuccess(script, arguments));
        const std::string signature = ReadBytes(folder + "/update0.9.sha256.minisig");
        EXPECT_EQ(FromBase64(LineOf(signature, 1)).left(2), legacy ? "Ed" : "ED");

        const std::string text = ReadBytes(folder + "/update0.9.sha256");
        // The file listed as a\b is read at a/b and named as listed.
        EXPECT_NE(text.find("\\" + AbcHex + "  a\\\\b\n"), std::string::npos) << text;
        const TReleaseManifest manifest =
            VerifyReleaseManifest(Key(FPublisher.Public), text, signature, "0.9");
        for (const char* path : {"ReleaseNotes.txt", "bin/Sumstone", "a\\b"}) {
            ASSERT_NE(manifest.Find(path), nullptr) << path;
            // Comparing with a std::string compares the text; two const char pointers would be
            // compared as addresses. Only bin/Sumstone is empty, the other two files hold "abc".
            EXPECT_EQ(*manifest.Find(path),
                      DigestOf(path == std::string("bin/Sumstone") ? EmptyHex : AbcHex))
                << path;
        }
        EXPECT_EQ(manifest.Find("late.txt"), nullptr);
        EXPECT_EQ(manifest.Find("../outside.txt"), nullptr);
    }

    // A release the record does not name, or a listed file left out: nothing is written.
    const std::string refused = Path("unsigned");
    // The record names 2.0. Version "2.0" therefore fails on the missing file, and "1.0" fails
    // because the record names another release, although its list is there.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(refused)));
    WriteBytes(refused + "/versioninfo.ini", "a\nb\n2.0\n");
    WriteBytes(refused + "/update2.0.upd", "missing.txt\n");
    WriteBytes(refused + "/update1.0.upd", "\n");
    for (const char* version : {"2.0", "1.0"}) {
        SCOPED_TRACE(version);
        EXPECT_FALSE(RunsToSuccess(script, {QString::fromStdString(refused), version, secret}));
        // Hidden files are listed too, so a temporary file left by the script would show. Sorting
        // by name gives the fixed order that the comparison needs.
        EXPECT_EQ(
            QDir(QString::fromStdString(refused)).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            QStringList({"update1.0.upd", "update2.0.upd", "versioninfo.ini"}));
    }
}

}  // namespace
