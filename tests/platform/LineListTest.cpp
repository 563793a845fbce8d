// The line list: how a file's text is cut into lines, and how a list is written back.
#include "platform/LineList.h"

#include "platform/Exceptions.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Checks how text is cut into lines on loading and how a list is written out again. Lines copies a
// list through its count and index access, so that whole lists can be compared at once. Texts go
// in both from a file and from a string, and the two must agree. The remaining tests cover indexes
// past the end, the exact bytes saved, and failures, which must leave the list and the folder as
// they were.
std::vector<std::string> Lines(const TLineList& list) {
    std::vector<std::string> lines;
    for (size_t i = 0; i < list.Count(); ++i) lines.push_back(list.Line(i));
    return lines;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own empty folder.
class LineListTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(FFolder.Valid()); }
    std::string PathOf(const char* name) const { return FFolder.PathOf(name); }
    // The names in the folder, hidden ones included.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(FFolder.Path()))
            names.push_back(entry.path().filename().string());
        return names;
    }
    TTempFolder FFolder;
};

struct TBreakCase {
    const char* Name;
    std::string Text;
    std::vector<std::string> Lines;
};

TEST_F(LineListTest, EveryKindOfBreakEndsALine) {
    // A CR LF pair that straddles the loader's 64 KiB read is still one break.
    const std::string longLine(64 * 1024 - 1, 'x');
    // A break ends a line and does not start another: "one\ntwo\n" and "one\ntwo" both give two
    // lines, and an empty text gives none. In "\r\r\n" the first CR ends one empty line and the CR
    // LF pair a second. In the last row 65,535 x's make the CR the final byte of the first 64 KiB
    // and the LF the first byte after it.
    const std::vector<TBreakCase> cases = {
        {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
        {"lone CR", "one\rtwo\r", {"one", "two"}},
        {"lone LF", "one\ntwo\n", {"one", "two"}},
        {"mixed", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
        {"no final break", "one\ntwo", {"one", "two"}},
        {"empty file", "", {}},
        {"one break only", "\r\n", {""}},
        {"LF then CR is two breaks", "a\n\rb", {"a", "", "b"}},
        {"CR then CR LF", "\r\r\n", {"", ""}},
        {"empty line kept", "a\n\nb\n", {"a", "", "b"}},
        {"blanks and high bytes kept", " v 1.0 \t\r\n\xE9t\xE9\r\n", {" v 1.0 \t", "\xE9t\xE9"}},
        {"CR LF across a read", longLine + "\r\nz", {longLine, "z"}},
    };
    for (const TBreakCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteBytes(PathOf("list.txt"), c.Text);
        TLineList list;
        list.LoadFromFile(PathOf("list.txt"));
        EXPECT_EQ(Lines(list), c.Lines);
        // The count itself is the first index past the end.
        EXPECT_EQ(list.Line(list.Count()), "");
        TLineList fromText;
        fromText.SetText(c.Text);
        EXPECT_EQ(Lines(fromText), c.Lines);
    }
}

TEST_F(LineListTest, LinePastTheEndIsEmpty) {
    TLineList list;
    EXPECT_EQ(list.Line(0), "");
    list.SetText("a\nb");
    EXPECT_EQ(list.Line(1), "b");
    EXPECT_EQ(list.Line(2), "");
    // The largest size_t: a bounds check that added one to the index would wrap to 0 and let it
    // through.
    EXPECT_EQ(list.Line(static_cast<size_t>(-1)), "");
}

TEST_F(LineListTest, SavesEveryLineWithCrLfAndReplacesTheFile) {
    // Longer than the new content, so that any old bytes left behind would show up in the
    // comparison.
    WriteBytes(PathOf("out.txt"), "an older and much longer content that must go\n");
    TLineList list;
    list.SetText("a\nb\r\rc");
    list.SaveToFile(PathOf("out.txt"));
    // The text has four lines, "a", "b", an empty one and "c". Each is saved with CR LF, the last
    // too, although it had no break when set.
    EXPECT_EQ(ReadBytes(PathOf("out.txt")), "a\r\nb\r\n\r\nc\r\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});
}

TEST_F(LineListTest, MissingFileFailsAndKeepsTheList) {
    TLineList list;
    // Filled beforehand to show that a failed load does not clear the list.
    list.SetText("kept");
    try {
        list.LoadFromFile(PathOf("absent.txt"));
        FAIL() << "loading a missing file succeeded";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file \"" + PathOf("absent.txt") + "\". No such file or directory");
    }
    EXPECT_EQ(Lines(list), std::vector<std::string>{"kept"});
}

TEST_F(LineListTest, SaveIntoMissingFolderFailsAndLeavesNothing) {
    TLineList list;
    list.SetText("a");
    EXPECT_THROW(list.SaveToFile(PathOf("no-such-folder/out.txt")), EFCreateError);
    // Neither the missing folder nor a partial file may have been created.
    EXPECT_TRUE(Names().empty());
}

}  // namespace
