// Paths on Linux: "/" alone parts names; "\" is a byte of a name like any other.
#include "platform/PathForm.h"

#include <gtest/gtest.h>

namespace {

// Splits sample paths into folder and name, then checks root length, native form, joining and
// comparison on single values.
TEST(PathFormTest, OnlyTheSlashPartsNames) {
    // A path without a slash has an empty folder; one directly below the root keeps "/".
    const struct {
        const char* Path;
        const char* Folder;
        const char* Name;
    } cases[] = {
        {"/dl/a\\b.iso", "/dl", "a\\b.iso"},
        {"/a\\b/c", "/a\\b", "c"},
        {"/a.iso", "/", "a.iso"},
        {"dl/a.iso", "dl", "a.iso"},
        {"C:\\dl\\a.iso", "", "C:\\dl\\a.iso"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathFolder(c.Path), c.Folder) << c.Path;
        EXPECT_EQ(PathName(c.Path), c.Name) << c.Path;
    }
    EXPECT_EQ(PathRootLength("C:\\dl"), 0u);
    EXPECT_EQ(NativePath("/a\\b/c"), "/a\\b/c");
    // The root already ends in a slash, so joining gives "/a", not "//a".
    EXPECT_EQ(PathBelow("/", "a"), "/a");
    EXPECT_EQ(PathBelow(".", "a"), "./a");
    // Case alone makes two paths differ.
    EXPECT_FALSE(SamePath("/home/Ann", "/home/ann"));
}

}  // namespace
