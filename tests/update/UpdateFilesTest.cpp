// The update-file contract without the window: records, release file lists, slots, URLs, the
// update-host setting and the rewrite of the installed record.
#include "update/UpdateFiles.h"

#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/LineList.h"
#include "support/FileBytes.h"

#include "UpdateFilesFixture.h"
#include "UpdateSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// Splits a text into lines without going through a file, for the tests that need only the list.
TLineList ListOf(const std::string& text) {
    TLineList list;
    list.SetText(text);
    return list;
}

// Ends in a slash, as names are appended to it directly. The tests compare it as text.
const std::string Base = "http://127.0.0.1:8717/Sumstone/update/";

// The version is the third line, counted from 0, taken as it stands: blanks stay part of it. With
// fewer lines, or an empty third one, the version is "" and not an error.
TEST_F(UpdateFilesTest, ReleaseVersionIsLineTwoOfTheRecordReadFromFile) {
    struct TCase {
        const char* Name;
        std::string Record;
        std::string Release;
    } cases[] = {
        {"three lines, CR LF", "Sumstone\r\nMD5 hash check\r\n0.8.1.1\r\n", "0.8.1.1"},
        {"two lines", "Sumstone\r\n0.8\r\n", ""},
        {"lone LF, no final break", "a\nb\n2.0", "2.0"},
        {"lone CR", "a\rb\r2.0\rtail\r", "2.0"},
        {"blanks kept", "a\nb\n 2.0 \n", " 2.0 "},
        {"empty third line", "a\nb\n\nd\n", ""},
        {"empty record", "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The record goes through a real file so that LoadFromFile does the splitting. CR LF, lone
        // LF and lone CR each end a line: "a\rb\r2.0\rtail\r" has "2.0" as its third.
        WriteBytes(InstalledRecordPath(U), c.Record);
        TLineList record;
        record.LoadFromFile(InstalledRecordPath(U));
        EXPECT_EQ(ReleaseVersion(record), c.Release);
    }
}

TEST_F(UpdateFilesTest, ReleasesAreTheSameOnlyWhenTheirBytesAre) {
    // The version with a NUL needs its length given, since a std::string made from the bare
    // literal would end at the NUL and equal "1.0".
    struct TCase {
        std::string A, B;
        bool Same;
    } cases[] = {
        {"1.0", "1.0", true},   {"", "", true},  // two records of two lines
        {"1.0", "1.0 ", false}, {"1.0beta", "1.0Beta", false},
        {"2.0", "1.0", false},  // no order: an older server release is a new release too
        {"1.0", "", false},     {std::string("1.0\0x", 5), "1.0", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("\"" + c.A + "\" vs \"" + c.B + "\"");
        EXPECT_EQ(SameRelease(c.A, c.B), c.Same);
        // Asked both ways round, as the answer must not depend on which side is the installed
        // release.
        EXPECT_EQ(SameRelease(c.B, c.A), c.Same);
    }
    // Both records lack a third line, so both versions are "" and count as the same release,
    // whatever the other lines hold.
    EXPECT_TRUE(SameRelease(ReleaseVersion(ListOf("a\r\nb\r\n")), ReleaseVersion(ListOf("x\ny"))));
}

// With a key, an older release is refused; only versions that read as numbers have an order.
TEST_F(UpdateFilesTest, ReleaseIsOlderOnlyWhenBothVersionsAreNumbers) {
    // Parts are compared from the left as numbers: 0.9 is older than 0.10 because 9 < 10, and "01"
    // counts as 1. The first part that differs decides, so 1.99999999999999999999 is older than 2.
    // An added ".0" does not make a release older.
    struct TCase {
        std::string Release, Installed;
        bool Older;
    } cases[] = {
        {"0.8.1.0", "0.8.1.1", true},
        {"0.8", "0.8.1.1", true},
        {"0.9", "0.10", true},  // numbers, not text: "9" < "10"
        {"0.8.1.01", "0.8.1.2", true},
        {"1.99999999999999999999", "2", true},  // past any integer type
        {"0.8.1.1", "0.8.1.1", false},
        {"0.8.1.1.0", "0.8.1.1", false},
        {"0.9", "0.8.1.1", false},
        {"0.10", "0.9", false},
        // Other forms are only told apart.
        {"0.8-beta", "0.8.1.1", false},
        {"0.8", "0.8.1.1 ", false},
        {"0..8", "0.9", false},
        {"0.8.", "0.9", false},
        {"", "0.9", false},
        {"-1", "0", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("\"" + c.Release + "\" vs installed \"" + c.Installed + "\"");
        // False does not mean newer: it is also the answer for equal versions and for those that
        // cannot be ordered, such as "0..8".
        EXPECT_EQ(OlderRelease(c.Release, c.Installed), c.Older);
    }
}

// The version becomes part of a file name, so one with "/" or "\" gives no list: it would name a
// path in another folder. ".." is let through, because "update.." is a plain name.
TEST_F(UpdateFilesTest, ReleaseFileListPathAndUrl) {
    struct TCase {
        std::string Version;
        std::optional<std::string> Name;  // "update" + version, where it names a list
    } cases[] = {
        {"0.9", "update0.9"},       {"", "update"},           {"1.0 beta", "update1.0 beta"},
        {"1#2?3%", "update1#2?3%"}, {"..", "update.."},       {"1.0/x", std::nullopt},
        {"/", std::nullopt},        {"1.0\\x", std::nullopt}, {"..\\..\\version", std::nullopt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("version \"" + c.Version + "\"");
        const auto list = ReleaseFileList(U, Base, c.Version);
        // Once this holds, a list that is there means that c.Name is set too, so it can be
        // dereferenced below.
        ASSERT_EQ(list.has_value(), c.Name.has_value());
        if (!list) continue;
        // The version goes into the URL unescaped, "#", "?" and "%" included, just as it does into
        // the local name.
        const std::string local = U + "updates/" + *c.Name, url = Base + *c.Name;
        EXPECT_EQ(list->LocalPath, local + ".upd");
        EXPECT_EQ(list->Url, url + ".upd");
        // A signed release keeps its manifest and signature beside its list.
        EXPECT_EQ(list->ManifestPath, local + ".sha256");
        EXPECT_EQ(list->ManifestUrl, url + ".sha256");
        EXPECT_EQ(list->SignaturePath, local + ".sha256.minisig");
        EXPECT_EQ(list->SignatureUrl, url + ".sha256.minisig");
    }
}

TEST_F(UpdateFilesTest, SlotsAreTheFirstTenLines) {
    std::string twelve;
    for (int i = 0; i < 12; ++i) twelve += "file" + std::to_string(i) + ".dat\r\n";
    const TLineList twelveLines = ListOf(twelve);
    ASSERT_EQ(twelveLines.Count(), 12u);
    for (size_t slot = 0; slot < SlotCount; ++slot)
        EXPECT_EQ(SlotPath(twelveLines, slot), "file" + std::to_string(slot) + ".dat");
    EXPECT_EQ(SlotPath(twelveLines, 10), std::nullopt);
    EXPECT_EQ(SlotPath(twelveLines, 11), std::nullopt);

    // A list shorter than the slots is no error: the slots past its end name nothing.
    const TLineList threeLines = ListOf("Sumstone\ndocs/readme.txt\nbin/tool\n");
    EXPECT_EQ(SlotPath(threeLines, 0), "Sumstone");
    EXPECT_EQ(SlotPath(threeLines, 2), "bin/tool");
    for (size_t slot = 3; slot < SlotCount; ++slot)
        EXPECT_EQ(SlotPath(threeLines, slot), std::nullopt);
}

// A line is refused when one of its segments, split at "/" or "\", is exactly "..", when it is
// empty, or when it holds a NUL. Dots within a longer name do no harm: "..a/b" and "a/.../b" name
// files.
TEST_F(UpdateFilesTest, WhichLinesNameAFile) {
    struct TCase {
        std::string Line;
        bool NamesAFile;
    } cases[] = {
        {"Sumstone", true},
        {"docs/read me.txt", true},
        {"", false},
        {"..", false},
        {"../x", false},
        {"a/../b", false},
        {"..\\x", false},
        {"a\\..\\b", false},
        {"a/..", false},
        {"Update/../Sumstone", false},  // would lead back inside M: still refused
        {"..a/b", true},
        {"a/b..", true},
        {"a/.../b", true},
        {"./x", true},
        {" ..", true},  // a segment of blank + dots is a name, not the parent
        // The system would read these only up to the NUL.
        {std::string("..\0/x", 5), false},
        {std::string("a\0b", 3), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("line \"" + c.Line + "\"");
        // The line is put in slot 0 with a CR LF after it, so the comparison below also shows that
        // the break is no part of the path.
        const auto slot = SlotPath(ListOf(c.Line + "\r\n"), 0);
        EXPECT_EQ(slot.has_value(), c.NamesAFile);
        if (slot) {
            EXPECT_EQ(*slot, c.Line);
        }
    }
    // A line that names nothing does not shift the slots after it.
    const TLineList gap = ListOf("first\n\na/../b\nfourth\n");
    EXPECT_EQ(SlotPath(gap, 0), "first");
    EXPECT_EQ(SlotPath(gap, 1), std::nullopt);
    EXPECT_EQ(SlotPath(gap, 2), std::nullopt);
    EXPECT_EQ(SlotPath(gap, 3), "fourth");
}

// The download escapes what a URL cannot carry; here the texts are only joined, with "\" as a
// folder separator.
TEST_F(UpdateFilesTest, ListedFileUrlAndLocalPathAreJoinedWithBackslashesAsSlashes) {
    // Each "\" becomes one "/" and nothing is merged: "a\b/c\\d" gives "a/b/c//d". A "%25" in a
    // name is neither decoded nor escaped again.
    struct TCase {
        std::string Listed;
        std::string Joined;
    } cases[] = {
        {"Sumstone", "Sumstone"},
        {"docs/read me.txt", "docs/read me.txt"},
        {"100%25.txt", "100%25.txt"},
        {"x#y?z", "x#y?z"},
        {"caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},
        {"dir\\file", "dir/file"},
        {"a\\b/c\\\\d", "a/b/c//d"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("path \"" + c.Listed + "\"");
        const TListedFile file = ListedFile(U, Base, c.Listed);
        EXPECT_EQ(file.Url, Base + c.Joined);
        // Listed paths count from the installation, which is the folder above the update folder,
        // hence the "../" after U.
        EXPECT_EQ(file.LocalPath, U + "../" + c.Joined);
    }
}

TEST_F(UpdateFilesTest, UpdateBaseUrlFromTheHost) {
    struct TCase {
        std::string Host;
        std::optional<std::string> Url;
    } cases[] = {
        {"127.0.0.1:8717", "http://127.0.0.1:8717/Sumstone/update/"},
        {"updates.example", "http://updates.example/Sumstone/update/"},
        {"[::1]:8080", "http://[::1]:8080/Sumstone/update/"},
        {"https://updates.example.org", "https://updates.example.org/Sumstone/update/"},
        {"HTTPS://updates.example.org:8443/", "HTTPS://updates.example.org:8443/Sumstone/update/"},
        {"http://127.0.0.1:9000", "http://127.0.0.1:9000/Sumstone/update/"},
        {"ftp://updates.example.org", std::nullopt},
        {"file:///etc", std::nullopt},
        {"https://", std::nullopt},
        {"http:///x", std::nullopt},
        {"http://:8080/", std::nullopt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Host);
        EXPECT_EQ(UpdateBaseUrl(c.Host), c.Url);
    }
    EXPECT_EQ(ServerRecordUrl(Base), Base + "versioninfo.ini");
}

TEST_F(UpdateFilesTest, UpdateSettingNamesAHostOrSaysWhatToSet) {
    const std::string setting = UpdateHostSettingPath(U);
    // Messages show the path as DisplayPath writes it, so the expected texts are built from that
    // form.
    const std::string shown = DisplayPath(setting);
    const std::string noHost = "No update host is set in \"" + shown + "\".";
    const std::string badScheme = "The update host in \"" + shown +
                                  "\" must be a host name, or begin with http:// or https://.";
    // One field holds either the URL or the failure's message. Among the rules in the cases: the
    // first UpdateHost with a value counts, blanks around key and value are dropped, lines after
    // ";" or "#" are comments, and the key's case matters.
    struct TCase {
        std::optional<std::string> Setting;  // unset: no file
        std::string BaseUrlOrFailure;
    } cases[] = {
        {std::nullopt, noHost},
        {"UpdateHost=127.0.0.1:9000\r\n", "http://127.0.0.1:9000/Sumstone/update/"},
        {"UpdateHost=https://example.org", "https://example.org/Sumstone/update/"},
        {"; comment UpdateHost=x\n[Updater]\nOther=1\n  UpdateHost =  host:81 \t\n",
         "http://host:81/Sumstone/update/"},
        {"UpdateHost=\nUpdateHost=second\n", "http://second/Sumstone/update/"},
        {"", noHost},
        {"Other=1\n", noHost},
        {"UpdateHost=\n", noHost},
        {"UpdateHost= \t\r\n", noHost},
        {"# UpdateHost=commented.example\n", noHost},
        {"updatehost=other:1\n", noHost},
        {"UpdateHost=ftp://example.org\n", badScheme},
        // A scheme with no host after it names none.
        {"UpdateHost=http:///x\n", noHost},
        {"UpdateHost=https://\n", noHost},
        {"UpdateHost=:8080\n", noHost},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("setting \"" + c.Setting.value_or("(no file)") + "\"");
        // The file outlives each case, so it is either overwritten or removed; otherwise the case
        // without a file would read the setting of the one before.
        if (c.Setting)
            WriteBytes(setting, *c.Setting);
        else
            QFile::remove(QString::fromStdString(setting));
        // Both ways out compare with the same text. A URL where a failure was due, or a failure
        // where a URL was due, therefore does not match.
        try {
            EXPECT_EQ(ReadUpdateSetting(U).BaseUrl, c.BaseUrlOrFailure);
        } catch (const Exception& e) {
            EXPECT_EQ(e.what(), c.BaseUrlOrFailure);
        }
    }
    // A setting that is there but cannot be read is not taken for a missing one.
    QFile::remove(QString::fromStdString(setting));
    // A folder in the setting's place exists but cannot be read as a file. The file has to go
    // first, since mkpath cannot make a folder where a file stands.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(setting)));
    try {
        ReadUpdateSetting(U);
        FAIL() << "an unreadable setting named a host";
    } catch (const Exception& e) {
        // The message must tell of a failed access and name the path, where a missing file would
        // give "No update host is set".
        EXPECT_TRUE(std::string(e.what()).starts_with("Cannot ")) << e.what();
        EXPECT_NE(std::string(e.what()).find(shown), std::string::npos) << e.what();
    }
}

// Every break becomes CR LF and none is added or dropped, so a last line without a break stays
// without one. In the mixed case "b\r\r\n" is a lone CR followed by a CR LF, which makes two
// breaks.
TEST_F(UpdateFilesTest, RewrittenRecordHasCrLfBreaksAndNothingElseChanged) {
    struct TCase {
        const char* Name;
        std::string Server, Installed;
    } cases[] = {
        {"lone LF", "Sumstone\nnotes\n0.9\n", "Sumstone\r\nnotes\r\n0.9\r\n"},
        {"lone LF, no final break", "Sumstone\nnotes\n0.9", "Sumstone\r\nnotes\r\n0.9"},
        {"lone CR", "a\rb\r0.9\r", "a\r\nb\r\n0.9\r\n"},
        {"CR LF kept", "a\r\nb\r\n0.9\r\n", "a\r\nb\r\n0.9\r\n"},
        {"mixed", "a\r\n\nb\r\r\n0.9", "a\r\n\r\nb\r\n\r\n0.9"},
        {"empty", "", ""},
        {"blanks, tabs and high bytes", " a \t\n\xE9\xFF\n 0.9 ", " a \t\r\n\xE9\xFF\r\n 0.9 "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // An older record is there first, so the result also shows that its text is replaced and
        // not added to.
        WriteBytes(InstalledRecordPath(U), "old\r\nrecord\r\n0.8\r\n");
        WriteBytes(ServerRecordPath(U), c.Server);
        RewriteInstalledRecord(InstalledRecordPath(U), ReadWholeFile(ServerRecordPath(U)));
        // Compared as raw bytes, since reading by lines would hide which breaks were written.
        EXPECT_EQ(ReadBytes(InstalledRecordPath(U)), c.Installed);
        EXPECT_EQ(EntriesOfM(), (QStringList{"Update", "version.ini"}))
            << "a temporary file stayed";
    }
}

TEST_F(UpdateFilesTest, RewriteOntoReadOnlyRecordFailsAndLeavesIt) {
    const std::string old = "old\r\nrecord\r\n0.8\r\n";
    WriteBytes(InstalledRecordPath(U), old);
    // On Linux, replacing a file by a rename asks for rights to its folder and not to the file.
    // The record's own read-only mode must be respected however the new text is put in place.
    QFile::setPermissions(QString::fromStdString(InstalledRecordPath(U)),
                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    try {
        RewriteInstalledRecord(InstalledRecordPath(U), "a\nb\n0.9\n");
        FAIL() << "a read-only record was rewritten";
    } catch (const EFCreateError& e) {
        // The message names the record by its path in M and ends with the system's reason, so the
        // user can see which file to free.
        EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + DisplayPath(M + "version.ini") +
                                             "\". " + AccessDeniedReason);
    }
    EXPECT_EQ(ReadBytes(InstalledRecordPath(U)), old);
    EXPECT_EQ(EntriesOfM(), (QStringList{"Update", "version.ini"}));
}

TEST_F(UpdateFilesTest, RewriteIntoMissingFolderFails) {
    // Taken as text, the path shortens to version.ini in M, but "gone" does not exist, so the
    // system cannot follow it. The rewrite must fail rather than tidy the path and write there.
    EXPECT_THROW(RewriteInstalledRecord(U + "gone/../../version.ini", "a\nb\n0.9\n"),
                 EFCreateError);
    // No record and no temporary file may appear in M after the failure.
    EXPECT_EQ(EntriesOfM(), QStringList{"Update"});
}

}  // namespace
