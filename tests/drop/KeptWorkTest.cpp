// The log and field kept across the updater's restart: written through the file writer into the
// private folder, taken once by the next start within the hour, and never brought back later.
#include "drop/KeptWork.h"

#include "platform/ProgramNames.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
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

// What the window told of its files: the field's colour and hover, the log's bands.
TKeptWork WithVerdicts(TKeptWork work, TKeptColour colour, std::string hover,
                       std::vector<TKeptBand> bands) {
    work.FieldColour = colour;
    work.FieldHover = std::move(hover);
    work.Bands = std::move(bands);
    return work;
}

// Whatever the user had comes back byte for byte: texts with line breaks of every kind, a NUL,
// text beyond ASCII, and either text empty; whether the field is the window's own; and the
// verdicts shown, the field's and the log's.
TEST_F(KeptWorkTest, WorkComesBackAsItWasAndIsTakenOnce) {
    const TKeptWork cases[] = {
        WithVerdicts({"a\nb\nc\nd\ne\nf\ng\n", "900150983CD24FB0D6963F7D28E17F72", true, KeptAt},
                     TKeptColour::Mismatch,
                     "1 of 2 files match SHA256SUMS;\n1 does not match: b.iso",
                     {{0, 3, TKeptColour::Match}, {3, 3, TKeptColour::Mismatch}}),
        WithVerdicts({"a\n", "", false, KeptAt}, TKeptColour::Match, "", {}),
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
    for (const std::string& bytes :
         {std::string("not kept work\n1800000000\n0\n0\n"),
          std::string("Sumstone kept work 1\n1800000000\n0\n99\nshort"),
          std::string("Sumstone kept work 1\n1800000000\n2\n0\n"),
          std::string("Sumstone kept work 1\nsoon\n0\n0\n"),
          std::string("Sumstone kept work 1\n1800000000\n0\n"),
          // Times far from any start: none passes for a recent one.
          std::string("Sumstone kept work 1\n999999999999999\n0\n0\n"),
          std::string("Sumstone kept work 1\n-8999999999\n0\n0\n"),
          std::string("Sumstone kept work 1\n1800003601\n0\n0\n"),
          // Verdicts that do not read as such.
          std::string("Sumstone kept work 2\n1800000000\n0\n0\n3\n0\n0\n"),
          std::string("Sumstone kept work 2\n1800000000\n0\n0\n1\n0\n6\n1 2 3\n"),
          std::string("Sumstone kept work 2\n1800000000\n0\n0\n1\n0\n4\n1 2\n"),
          std::string("Sumstone kept work 2\n1800000000\n0\n0\n1\n9\n0\nhover")}) {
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

// Work kept by a build from before verdicts were kept comes back, without them.
TEST_F(KeptWorkTest, WorkKeptByAnEarlierBuildComesBackWithoutVerdicts) {
    std::ofstream(Folder() + "/kept-work", std::ios::binary)
        << "Sumstone kept work 1\n1800000000\n1\n32\n900150983CD24FB0D6963F7D28E17F72log\n";
    EXPECT_EQ(TakeKeptWork(KeptAt, Folder()),
              (TKeptWork{"log\n", "900150983CD24FB0D6963F7D28E17F72", true, KeptAt}));
}

// A log past the bound is not kept, and the updater learns so; the field still is. Kept work
// past the bound is never read, whatever its header says.
TEST_F(KeptWorkTest, ALogPastTheBoundIsNotKept) {
    const std::string large(KeptWorkLimit + 1, 'L');
    ASSERT_TRUE(KeepWork({large, "D41D8CD98F00B204E9800998ECF8427E", true, KeptAt}, Folder()));
    EXPECT_TRUE(fs::exists(Folder() + "/" + LogNotKeptName)) << "nothing tells the updater";
    EXPECT_EQ(TakeKeptWork(KeptAt + 1s, Folder()),
              (TKeptWork{"", "D41D8CD98F00B204E9800998ECF8427E", true, KeptAt}));

    // Written by another hand: a header that names a short field, then a log past the bound.
    std::ofstream(Folder() + "/kept-work", std::ios::binary)
        << "Sumstone kept work 1\n1800000000\n0\n0\n"
        << large;
    EXPECT_EQ(TakeKeptWork(KeptAt + 1s, Folder()), std::nullopt);
    EXPECT_FALSE(fs::exists(Folder() + "/kept-work"));
}

// Whatever stands in the kept work's place but a file of this user's is never shown, and goes,
// so that the next keep works: run as user 65534 in a folder of its own.
TEST_F(KeptWorkTest, OnlyAFileOfThisUsersOwnIsTaken) {
    constexpr uid_t Nobody = 65534;
    const std::string valid = "Sumstone kept work 1\n1800000000\n0\n0\nplanted log";
    const struct {
        const char* Name;
        std::function<void(const std::string& path)> Plant;
    } cases[] = {
        {"a link to kept work elsewhere",
         [&](const std::string& path) {
             std::ofstream(Folder() + "/elsewhere", std::ios::binary) << valid;
             ASSERT_EQ(::chown((Folder() + "/elsewhere").c_str(), Nobody, Nobody), 0);
             fs::create_symlink(Folder() + "/elsewhere", path);
             ASSERT_EQ(::lchown(path.c_str(), Nobody, Nobody), 0);
         }},
        {"a pipe",
         [&](const std::string& path) {
             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
             ASSERT_EQ(::chown(path.c_str(), Nobody, Nobody), 0);
         }},
        {"another user's readable file",
         [&](const std::string& path) {
             std::ofstream(path, std::ios::binary) << valid;
             ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
         }},
        {"a file of this user's that nobody may read",
         [&](const std::string& path) {
             std::ofstream(path, std::ios::binary) << valid;
             ASSERT_EQ(::chown(path.c_str(), Nobody, Nobody), 0);
             ASSERT_EQ(::chmod(path.c_str(), 0), 0);
         }},
    };
    ASSERT_EQ(::chown(Folder().c_str(), Nobody, Nobody), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = Folder() + "/kept-work";
        c.Plant(path);
        TChildProcess child([&](TChildProcess&) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
                return 10;
            if (TakeKeptWork(KeptAt, Folder())) return 11;  // shown
            std::error_code error;
            if (fs::exists(fs::symlink_status(path, error))) return 12;  // left in its place
            const TKeptWork mine{"my log", "", false, KeptAt};
            if (!KeepWork(mine, Folder())) return 13;
            if (TakeKeptWork(KeptAt, Folder()) != mine) return 14;
            return 0;
        });
        EXPECT_EQ(child.Wait(), 0);
        std::error_code ignored;
        fs::remove(path, ignored);
        fs::remove(Folder() + "/elsewhere", ignored);
    }
}

}  // namespace
