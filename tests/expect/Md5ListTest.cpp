// The hash log saved as a checksum list: what becomes of each entry and of everything else, and
// the real md5sum verifying a saved list of awkward names.
#include "expect/Md5List.h"

#include "platform/PathForm.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// MD5 of "abc" (RFC 1321), as the log gives it and as md5sum writes it.
const std::string Md5Abc = "900150983CD24FB0D6963F7D28E17F72";
const std::string Md5AbcLower = "900150983cd24fb0d6963f7d28e17f72";
const std::string Separator = "------------------------------";

// One entry of the hash log as the window writes it.
std::string Entry(const std::string& path, const std::string& digest = Md5Abc) {
    return "Checked the file: " + path + "\r\nMD5 hash: " + digest + "\r\n" + Separator + "\r\n";
}

// The names of a list are in the system's form: on Windows with "\\" between them.
std::string Native(const std::string& name) { return NativePath(name); }

TEST(Md5ListTest, WritesEachEntryAsMd5sumDoesAndSkipsTheRest) {
    struct TCase {
        const char* What;
        std::string Log;
        std::string List;
    };
    std::vector<TCase> cases = {
        {"below the folder", Entry("/dl/a.iso"), Md5AbcLower + "  a.iso\n"},
        {"in a sub-folder", Entry("/dl/sub/a b.iso"), Md5AbcLower + "  " + Native("sub/a b.iso\n")},
        {"outside the folder", Entry("/dlx/a.iso") + Entry("/a.iso"),
         Md5AbcLower + "  " + Native("/dlx/a.iso\n") + Md5AbcLower + "  " + Native("/a.iso\n")},
        // The log shows a name's line break as a line end, whatever it was: read back as LF.
        {"a line feed", Entry("/dl/a\nb"), "\\" + Md5AbcLower + "  a\\nb\n"},
        {"a carriage return", Entry("/dl/a\rb"), "\\" + Md5AbcLower + "  a\\nb\n"},
        {"a byte that is no UTF-8", Entry("/dl/\xff.iso"), Md5AbcLower + "  \xff.iso\n"},
        {"LF line ends", "Checked the file: /dl/a\nMD5 hash: " + Md5Abc + "\n",
         Md5AbcLower + "  a\n"},
        {"what the user typed",
         "my notes\r\n" + Entry("/dl/a") + "Checked the file: /dl/typed\r\nno digest\r\n" +
             "Checked the file: /dl/short\r\nMD5 hash: 9001\r\n" + "MD5 hash: " + Md5Abc + "\r\n" +
             Entry("/dl/b"),
         Md5AbcLower + "  a\n" + Md5AbcLower + "  b\n"},
        {"an edited digest", Entry("/dl/a", Md5Abc + " ") + Entry("/dl/b", Md5AbcLower),
         Md5AbcLower + "  b\n"},
        {"a log without a last line break", "Checked the file: /dl/a\r\nMD5 hash: " + Md5Abc,
         Md5AbcLower + "  a\n"},
        {"an empty log", "", ""},
    };
    // Where "\\" is a byte of a name, md5sum escapes it; on Windows it parts the names.
    if (IsPathSeparator('\\'))
        cases.push_back({"a backslash", Entry("/dl/a\\b"), Md5AbcLower + "  a\\b\n"});
    else
        cases.push_back({"a backslash", Entry("/dl/a\\b"), "\\" + Md5AbcLower + "  a\\\\b\n"});
    for (const TCase& c : cases) EXPECT_EQ(Md5ListOfLog(c.Log, "/dl"), c.List) << c.What;
    // Saved into the root, every path lies below it.
    EXPECT_EQ(Md5ListOfLog(Entry("/a/b"), "/"), Md5AbcLower + "  " + Native("a/b\n"));
}

// On Windows a log holds the system's paths, the shell's or typed with either separator, and a
// folder matches in any case, as the system's names do: the names come out relative and in the
// system's form all the same.
TEST(Md5ListTest, WindowsPathsOfEitherFormAreNamedBelowTheFolder) {
    if (!IsPathSeparator('\\')) GTEST_SKIP() << "\\ is no separator here";
    struct TCase {
        const char* Folder;
        std::string Path;
        std::string Name;
    };
    const TCase cases[] = {
        {"C:\\Users\\u\\dl", "C:\\Users\\u\\dl\\sub\\a b.iso", "sub\\a b.iso"},
        {"c:/users/U/DL", "C:\\Users\\u\\dl\\a.iso", "a.iso"},
        {"C:\\Users\\u\\dl", "C:/Users/u/dl/sub/a.iso", "sub\\a.iso"},
        {"C:\\", "C:\\dl\\a.iso", "dl\\a.iso"},
        {"\\\\server\\share", "\\\\server\\share\\a.iso", "a.iso"},
        {"C:\\Users\\u\\dl", "C:\\Users\\u\\dlx\\a.iso", "C:\\Users\\u\\dlx\\a.iso"},
        {"C:\\Users\\u\\dl", "D:\\dl\\a.iso", "D:\\dl\\a.iso"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Md5ListOfLog(Entry(c.Path), c.Folder), Md5AbcLower + "  " + c.Name + "\n")
            << c.Folder << " " << c.Path;
    EXPECT_EQ(ListFolder("C:\\dl\\sums.md5"), "C:\\dl");
    EXPECT_EQ(ListFolder("C:\\sums.md5"), "C:\\");
}

TEST(Md5ListTest, AppendsTheEndingUnlessTheNameHasIt) {
    EXPECT_EQ(Md5ListName("/dl/sums"), "/dl/sums.md5");
    EXPECT_EQ(Md5ListName("/dl/sums.md5"), "/dl/sums.md5");
    EXPECT_EQ(Md5ListName("/dl/sums.txt"), "/dl/sums.txt.md5");
    EXPECT_EQ(Md5ListName("/dl/sums.MD5"), "/dl/sums.MD5.md5");
}

// The names in a saved list are relative to the folder of the name chosen, the root included.
TEST(Md5ListTest, NamesFilesBelowTheFolderSavedInto) {
    struct TCase {
        const char* Chosen;
        std::string Path;
        std::string List;
    };
    const TCase cases[] = {
        {"/dl/sums", "/dl/sums.md5", Md5AbcLower + "  " + Native("a/b\n")},
        {"/dl/a/sums.md5", "/dl/a/sums.md5", Md5AbcLower + "  b\n"},
        {"/sums", "/sums.md5", Md5AbcLower + "  " + Native("dl/a/b\n")},
        {"/x/sums", "/x/sums.md5", Md5AbcLower + "  " + Native("/dl/a/b\n")},
    };
    for (const TCase& c : cases) {
        const TMd5ListFile file = Md5ListFile(c.Chosen, Entry("/dl/a/b"));
        EXPECT_EQ(file.Path, c.Path) << c.Chosen;
        EXPECT_EQ(file.Bytes, c.List) << c.Chosen;
    }
}

// The list of files with a blank, a backslash, a line break and a byte that is no UTF-8 in their
// names, in a sub-folder and beside it, verifies with md5sum -c run in the folder saved into.
TEST(Md5ListTest, Md5sumVerifiesTheSavedList) {
    TTempFolder folder("sumstone-md5list");
    ASSERT_TRUE(folder.Valid());
    const std::string names[] = {"with blank.iso", "back\\slash", "line\nbreak", "\xff\xfe.bin",
                                 "sub/deeper name"};
    std::filesystem::create_directories(folder.PathOf("sub"));
    std::string log = "typed by the user\r\n";
    for (const std::string& name : names) {
        WriteBytes(folder.PathOf(name), "abc");
        log += Entry(folder.PathOf(name));
    }
    const std::string list = Md5ListOfLog(log, folder.Path());
    WriteBytes(folder.PathOf("sums.md5"), list);
    const std::string report = folder.PathOf("report");
    const std::string command =
        "cd '" + folder.Path() + "' && md5sum --check --strict sums.md5 > report 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << list << ReadBytes(report);
    EXPECT_EQ(ReadBytes(report),
              "with blank.iso: OK\nback\\slash: OK\n\\line\\nbreak: OK\n\xff\xfe.bin: OK\n"
              "sub/deeper name: OK\n");

    // A damaged file fails it.
    WriteBytes(folder.PathOf("with blank.iso"), "abd");
    EXPECT_NE(std::system(command.c_str()), 0);
}

}  // namespace
