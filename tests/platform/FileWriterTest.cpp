// The file writer's own promises that its callers cannot show: which temporary files a later
// writer removes, and when it writes in place. The policy over real callers is in
// FileWriterCases, run by each caller's suite.
#include "platform/FileWriter.h"

#include "support/ChildProcess.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr uid_t Nobody = 65534;

class FileWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FTemp.Valid());
        ASSERT_EQ(::chmod(FFolder.c_str(), 0755), 0);
    }

    std::string Path(const std::string& name) const { return FFolder + "/" + name; }

    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(FFolder))
            names.insert(entry.path().filename().string());
        return names;
    }

    TTempFolder FTemp{"sumstone-filewriter"};
    const std::string FFolder = FTemp.Path();
};

TEST_F(FileWriterTest, ALaterWriterRemovesOnlyLeftoversOfWritersThatDied) {
    // A writer that is still at work when the others start.
    TChildProcess live([&](TChildProcess& self) {
        TFileWriter file(Path("live.txt"));
        file.Write("still ");
        self.ReadyAndWait();
        file.Write("writing");
        file.Commit();
        return 0;
    });
    ASSERT_TRUE(live.WaitReady());
    const std::set<std::string> held = Names();
    ASSERT_EQ(held.size(), 1u);

    // A writer killed halfway, as a killed updater is.
    TChildProcess killed([&](TChildProcess& self) {
        TFileWriter file(Path("killed.txt"));
        file.Write("half of it");
        self.ReadyAndWait();
        return 0;
    });
    ASSERT_TRUE(killed.WaitReady());
    ASSERT_EQ(::kill(killed.Pid(), SIGKILL), 0);
    ASSERT_EQ(killed.Wait(), 128 + SIGKILL);
    ASSERT_EQ(Names().size(), 2u) << "the killed writer's start removed the live one's";

    // Names close to the writer's own belong to someone else.
    const std::set<std::string> others = {".sumstone-short.part", ".sumstone-ABCD-FGH.part",
                                          ".sumstone-ABCDEFGH.partial", "ABCDEFGH.part"};
    for (const std::string& name : others) WriteBytes(Path(name), "not ours");

    WriteWholeFile(Path("next.txt"), "next");

    std::set<std::string> expected = others;
    expected.insert("next.txt");
    expected.insert(held.begin(), held.end());
    EXPECT_EQ(Names(), expected) << "the dead writer's file stayed, or another went";
    live.Go();
    EXPECT_EQ(live.Wait(), 0);
    EXPECT_EQ(ReadBytes(Path("live.txt")), "still writing");
    expected.erase(*held.begin());
    expected.insert("live.txt");
    EXPECT_EQ(Names(), expected);
}

// Run as user 65534, who owns the file but may not add names to the root-owned folder.
TEST_F(FileWriterTest, WritesInPlaceOnlyWhereNoTemporaryFileCanBeMade) {
    WriteBytes(Path("open.txt"), "old");
    ASSERT_EQ(::chown(Path("open.txt").c_str(), Nobody, Nobody), 0);
    fs::create_directory(Path("own"));
    ASSERT_EQ(::chown(Path("own").c_str(), Nobody, Nobody), 0);
    WriteBytes(Path("own/mine.txt"), "old");
    ASSERT_EQ(::chown(Path("own/mine.txt").c_str(), Nobody, Nobody), 0);

    TChildProcess child([&](TChildProcess&) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
            return 10;
        if (TFileWriter(Path("own/mine.txt")).WritesInPlace()) return 11;
        {
            TFileWriter file(Path("open.txt"));
            if (!file.WritesInPlace()) return 12;
            // Given up before the first byte (a download that never started): nothing lost.
        }
        if (ReadBytes(Path("open.txt")) != "old") return 13;
        TFileWriter file(Path("open.txt"));
        file.Write("new");
        file.Commit();
        return 0;
    });
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(ReadBytes(Path("open.txt")), "new");
    EXPECT_EQ(ReadBytes(Path("own/mine.txt")), "old");
}

// The temporary file holds the new bytes before the target's mode is set on them: no other
// user may open it meanwhile, to read them or to hold a lock on it.
TEST_F(FileWriterTest, TheTemporaryFileIsClosedToOtherUsersUntilItTakesTheTargetsPlace) {
    ASSERT_EQ(::chmod(FFolder.c_str(), 0777), 0);
    const mode_t oldUmask = ::umask(022);
    {
        TFileWriter file(Path("new.txt"));
        file.Write("not for others yet");
        const std::set<std::string> names = Names();
        ASSERT_EQ(names.size(), 1u);
        const std::string temporary = Path(*names.begin());
        struct stat info {};
        ASSERT_EQ(::stat(temporary.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        TChildProcess other([&](TChildProcess&) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
                return 10;
            const int fd = ::open(temporary.c_str(), O_RDONLY);
            if (fd >= 0) return 11;
            return errno == EACCES ? 0 : 12;
        });
        EXPECT_EQ(other.Wait(), 0) << "another user opened the temporary file";
        file.Commit();
    }
    ::umask(oldUmask);
    struct stat info {};
    ASSERT_EQ(::stat(Path("new.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u) << "a new file lost the default mode";
    EXPECT_EQ(ReadBytes(Path("new.txt")), "not for others yet");
}

// A folder's default ACL, not the umask, gives a new file its mode, also now that the file is
// made private first.
TEST_F(FileWriterTest, ANewFileTakesTheFoldersDefaultAcl) {
    // The kernel's form: version 2, then (tag, permission bits, id) for the owner (rw), the
    // group (rw) and others (r).
    const std::uint32_t version = 2;
    const std::uint16_t entries[][4] = {
        {0x01, 6, 0xFFFF, 0xFFFF}, {0x04, 6, 0xFFFF, 0xFFFF}, {0x20, 4, 0xFFFF, 0xFFFF}};
    std::string acl(reinterpret_cast<const char*>(&version), sizeof version);
    acl.append(reinterpret_cast<const char*>(entries), sizeof entries);
    if (::setxattr(FFolder.c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0)
        GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
    const mode_t oldUmask = ::umask(077);
    WriteWholeFile(Path("shared.txt"), "for the group");
    ::umask(oldUmask);
    struct stat info {};
    ASSERT_EQ(::stat(Path("shared.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
}

}  // namespace
