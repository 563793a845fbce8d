// The log and field kept across the updater's restart: written through the file writer into the
// private folder, taken once by the next start within the hour, and never brought back later.
#include "KeptWork.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A moment to keep work at, in whole seconds as the kept file holds it.
const std::chrono::system_clock::time_point KeptAt{std::chrono::seconds(1'800'000'000)};

class KeptWorkTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(FFolder.Valid()); }
    std::string Folder() const { return FFolder.Path(); }
    size_t FilesKept() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(Folder()), {}));
    }

    TTempFolder FFolder{"sumstone-kept"};
};

// Whatever the user had comes back byte for byte: texts with line breaks of every kind, a NUL,
// text beyond ASCII, and either text empty; and whether the field is the window's own.
TEST_F(KeptWorkTest, WorkComesBackAsItWasAndIsTakenOnce) {
    const TKeptWork cases[] = {
        {"C:/a.txt\nD41D8CD98F00B204E9800998ECF8427E\n----------\n",
         "D41D8CD98F00B204E9800998ECF8427E", true, KeptAt},
        {"edited by hand\r\nline two\rline three\n\n", "ba7816bf8f01cfea414140de5dae2223", false,
         KeptAt},
        {std::string("a\0b", 3) + "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "12\n34", false, KeptAt},
        {"", "", true, KeptAt},
        {"", "typed", false, KeptAt},
    };
    for (const TKeptWork& work : cases) {
        SCOPED_TRACE(work.Log);
        ASSERT_TRUE(KeepWork(work, Folder()));
        EXPECT_EQ(FilesKept(), 1u);

        EXPECT_EQ(TakeKeptWork(KeptAt + 5s, Folder()), work);
        EXPECT_EQ(FilesKept(), 0u) << "what was taken stays behind";
        EXPECT_EQ(TakeKeptWork(KeptAt + 6s, Folder()), std::nullopt) << "taken twice";
    }
}

// Work kept more than an hour before the start is removed unseen; a later keep replaces an
// earlier one.
TEST_F(KeptWorkTest, OnlyTheLastWorkKeptWithinTheHourComesBack) {
    const TKeptWork first{"first log", "first", false, KeptAt};
    const TKeptWork second{"second log", "second", true, KeptAt + 10s};
    ASSERT_TRUE(KeepWork(first, Folder()));
    ASSERT_TRUE(KeepWork(second, Folder()));
    EXPECT_EQ(TakeKeptWork(second.KeptAt + KeptWorkLife, Folder()), second);

    ASSERT_TRUE(KeepWork(first, Folder()));
    EXPECT_EQ(TakeKeptWork(KeptAt + KeptWorkLife + 1s, Folder()), std::nullopt);
    EXPECT_EQ(FilesKept(), 0u) << "stale work stays behind";
}

// A file that does not read as kept work brings nothing back and goes; without a private folder
// nothing is kept.
TEST_F(KeptWorkTest, WhatDoesNotReadAsKeptWorkIsDropped) {
    for (const std::string& bytes : {std::string("not kept work\n1800000000\n0\n0\n"),
                                     std::string("Sumstone kept work 1\n1800000000\n0\n99\nshort"),
                                     std::string("Sumstone kept work 1\n1800000000\n2\n0\n"),
                                     std::string("Sumstone kept work 1\nsoon\n0\n0\n"),
                                     std::string("Sumstone kept work 1\n1800000000\n0\n")}) {
        SCOPED_TRACE(bytes);
        std::ofstream(Folder() + "/kept-work", std::ios::binary) << bytes;
        EXPECT_EQ(TakeKeptWork(KeptAt, Folder()), std::nullopt);
        EXPECT_EQ(FilesKept(), 0u);
    }
    EXPECT_EQ(TakeKeptWork(KeptAt, Folder()), std::nullopt) << "nothing kept";
    EXPECT_FALSE(KeepWork({"log", "", false, KeptAt}, ""));
    EXPECT_EQ(TakeKeptWork(KeptAt, ""), std::nullopt);
    EXPECT_FALSE(KeepWork({"log", "", false, KeptAt}, Folder() + "/missing"));
}

}  // namespace
