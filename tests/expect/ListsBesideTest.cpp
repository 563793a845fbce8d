// The checksum lists found beside a file: which one counts, and that each folder is listed once
// per drop and each list read once, whatever the number of files.
#include "expect/ListsBeside.h"

#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/FolderListing.h"
#include "platform/PathForm.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Digests of "abc" (RFC 1321, FIPS 180-2), lower case as the tools write them.
const std::string Md5Abc = "900150983cd24fb0d6963f7d28e17f72";
const std::string Sha1Abc = "a9993e364706816aba3e25717850c26c9cd0d89d";
const std::string Sha256Abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string Sha512Abc =
    "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3fe"
    "ebbd454d4423643ce80e2a9ac94fa54ca49f";

// A folder of lists and files, looked at through the real system with every listing and
// reading counted.
class ListsBesideTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(FFolder.Valid()); }

    std::string Path(const std::string& name) const { return FFolder.PathOf(name); }
    void Write(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
        WriteBytes(Path(name), bytes);
    }
    TListsBeside Lists() {
        return TListsBeside(
            [this](const std::string& folder) {
                Count(FListings, folder);
                return NamesInFolder(folder);
            },
            [this](const std::string& path, size_t limit) -> std::optional<std::string> {
                Count(FReadings, path);
                try {
                    return ReadFileStart(path, limit);
                } catch (const Exception&) {
                    return std::nullopt;
                }
            });
    }
    // The name of the list that counts for `name` and the kind it checks, "" for none.
    static std::string Found(TListsBeside& lists, const std::string& path) {
        const std::shared_ptr<const TExpectation> list = lists.For(path);
        if (!list) return "";
        TDigestTexts digests;  // nothing computed: the check names the list and the kind
        const TCheck check = list->Check(path, digests);
        return check.ListName + " " + DigestKindName(check.Kind);
    }

    TTempFolder FFolder{"sumstone-lists"};
    // Counted by the threads that look, which read different lists at once.
    std::map<std::string, int> FListings;
    std::map<std::string, int> FReadings;

  private:
    void Count(std::map<std::string, int>& counts, const std::string& name) {
        const std::lock_guard lock(FCountLock);
        ++counts[name];
    }
    std::mutex FCountLock;
};

// Which list counts: the strongest algorithm that names the file, a file's own list before the
// folder's on a tie; lists that do not name it, or name another file of that name, do not.
TEST_F(ListsBesideTest, TheStrongestListThatNamesTheFileCounts) {
    Write("a.iso.md5", Md5Abc + "  a.iso\n");
    Write("a.iso.sha256", Sha256Abc + " *a.iso\n");
    Write("SHA1SUMS", Sha1Abc + "  a.iso\n" + Sha1Abc + "  b.iso\n");
    Write("SHA256SUMS", Sha256Abc + "  b.iso\n" + Sha256Abc + "  ./c.iso\n");
    Write("SHA512SUMS", Sha512Abc + "  sub/d.iso\n" + Sha512Abc + "  e.iso\n");
    Write("e.iso.sha512", "SHA512 (e.iso) = " + Sha512Abc + "\n");
    Write("f.iso.sha1", Sha1Abc + "\n");             // the hash alone: the name says whose
    Write("g.iso.sha256", Sha256Abc + "  other\n");  // names another file
    Write("MD5SUMS", "\\" + Md5Abc + "  h\\\\x\n");  // md5sum's line for the name h\x
    Write("sub/d.iso", "abc");
    TListsBeside lists = Lists();
    struct TCase {
        const char* Name;
        std::string Found;
    };
    std::vector<TCase> cases = {
        {"a.iso", "a.iso.sha256 SHA-256"},
        {"b.iso", "SHA256SUMS SHA-256"},
        {"c.iso", "SHA256SUMS SHA-256"},
        {"e.iso", "e.iso.sha512 SHA-512"},
        {"f.iso", "f.iso.sha1 SHA-1"},
        {"g.iso", ""},
        {"d.iso", ""},  // the list names sub/d.iso
        {"nothing.iso", ""},
    };
    // On Windows "\\" parts names: h\x is x in the folder h, where no list lies.
    cases.push_back({"h\\x", IsPathSeparator('\\') ? "" : "MD5SUMS MD5"});
    for (const TCase& c : cases) EXPECT_EQ(Found(lists, Path(c.Name)), c.Found) << c.Name;
    // A list in the file's own folder counts, not one above it.
    EXPECT_EQ(Found(lists, Path("sub/d.iso")), "");
}

// A drop of many files in one folder lists it once and reads each list once; a folder without
// lists costs its one listing and no reading.
TEST_F(ListsBesideTest, EachFolderIsListedOnceAndEachListReadOnce) {
    Write("with/SHA256SUMS", Sha256Abc + "  f0\n");
    Write("with/f0.sha512", Sha512Abc + "  f0\n");
    std::filesystem::create_directories(Path("without"));
    for (int i = 0; i < 300; ++i) {
        Write("with/f" + std::to_string(i), "abc");
        Write("without/f" + std::to_string(i), "abc");
    }
    TListsBeside lists = Lists();
    // From several threads at once, as the workers of a drop ask.
    std::vector<std::jthread> workers;
    std::atomic<int> found{0};
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            for (int i = w; i < 300; i += 4) {
                if (lists.For(Path("with/f" + std::to_string(i)))) ++found;
                if (lists.For(Path("without/f" + std::to_string(i)))) ++found;
            }
        });
    workers.clear();
    EXPECT_EQ(found, 1);
    EXPECT_EQ(FListings, (std::map<std::string, int>{{Path("with"), 1}, {Path("without"), 1}}));
    // Read at the folder's path joined with each list's name in the system's form.
    EXPECT_EQ(FReadings, (std::map<std::string, int>{{PathBelow(Path("with"), "SHA256SUMS"), 1},
                                                     {PathBelow(Path("with"), "f0.sha512"), 1}}));
}

// A look waits for no read of a list it does not look at: while the read of one file's own list
// blocks (a stalled share), another file of the folder finds its list, and once the blocked
// read lets go, the file that waited for it finds its list too.
TEST_F(ListsBesideTest, ALookWaitsForNoReadOfAnotherFilesList) {
    Write("a.iso.md5", Md5Abc + "\n");
    Write("b.iso.md5", Md5Abc + "\n");
    std::promise<void> reading, release;
    std::shared_future<void> released = release.get_future().share();
    TListsBeside lists(nullptr, [&](const std::string& path, size_t limit) {
        if (PathName(path) == "b.iso.md5") {
            reading.set_value();
            released.wait();
        }
        return std::optional<std::string>(ReadFileStart(path, limit));
    });
    std::jthread blocked([&] { EXPECT_EQ(Found(lists, Path("b.iso")), "b.iso.md5 MD5"); });
    reading.get_future().wait();
    // Should the look wait for the blocked read after all, the read lets go after a while and
    // the test fails rather than hangs.
    std::future<std::string> a =
        std::async(std::launch::async, [&] { return Found(lists, Path("a.iso")); });
    const bool waited = a.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
    release.set_value();
    EXPECT_FALSE(waited) << "the look waited for the read of another file's list";
    EXPECT_EQ(a.get(), "a.iso.md5 MD5");
}

// Lists that cannot be read, or a folder that cannot be listed, give no expectation.
TEST_F(ListsBesideTest, WhatCannotBeReadExpectsNothing) {
    std::filesystem::create_directories(Path("SHA256SUMS"));  // a folder of that name
    Write("a.iso.md5", "");
    TListsBeside lists = Lists();
    EXPECT_EQ(lists.For(Path("a.iso")), nullptr);
    EXPECT_EQ(lists.For(Path("missing/a.iso")), nullptr);
}

}  // namespace
