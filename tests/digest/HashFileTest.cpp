// HashFile on real files: digests of files of telling sizes, the open failure as a failure of its
// own kind, and the failures that end a digest (a failed read, a file changed while read).
#include "digest/HashFile.h"

#include "digest/ExtraDigestTap.h"
#include "digest/ExtraDigests.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// Byte i is (i*i + 7*i + 3) mod 251: no period of 64, so misplaced blocks change the digest.
std::string Content(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * i + 7 * i + 3) % 251);
    return bytes;
}

class HashFileTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(FDir.Valid()); }

    std::string MakeFile(const char* name, const std::string& bytes) {
        const std::string path = FDir.PathOf(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // Expects the open failure, of its own kind, naming the file.
    static void ExpectOpenFailure(const std::string& path) {
        try {
            HashFile(path);
            ADD_FAILURE() << "a digest of " << path;
        } catch (const EDigestOpenError& failure) {
            EXPECT_NE(std::string(failure.what()).find("Cannot open file"), std::string::npos)
                << failure.what();
        }
    }

    TTempFolder FDir;
};

// Sizes around the padding's edges: one final block up to 55 bytes left, two from 56 to 63.
// Expected digests: the same content piped through `md5sum` (GNU coreutils), computed once.
TEST_F(HashFileTest, FilesOfEdgeSizesYieldTheirMd5) {
    const struct {
        size_t Size;
        const char* Digest;
    } cases[] = {
        {0, "D41D8CD98F00B204E9800998ECF8427E"},   {1, "8666683506AACD900BBD5A74AC4EDF68"},
        {55, "1A4A9AE6AC97A3C5A00BFB2D1FA94BE2"},  {56, "CFF0568C55D85BC5004DAF7D401DA0BB"},
        {63, "641564E915EB65FFD3460740620033F1"},  {64, "516CCF9FCAE5B901156F861005713978"},
        {65, "327066BFAFC74C04AEF23920B80AED7C"},  {119, "CA22F123498E1D7A5A3B1B6366024E7C"},
        {120, "B81415CFFA8F75BC9206E27579140BC5"}, {1'000'003, "884E07A2C0BDF0861D03B9F72D99B01B"},
    };
    for (const auto& c : cases) {
        const std::string path =
            MakeFile(std::to_string(c.Size).append(".bin").c_str(), Content(c.Size));
        EXPECT_EQ(HashFile(path), c.Digest) << c.Size << " bytes";
        EXPECT_EQ(HashFile(path), c.Digest) << c.Size << " bytes, second time";
    }
}

// The digests beside the MD5 come from the same read, for files small and large (read ahead,
// their extra digests on a second core): each as libcrypto gives it over the bytes.
TEST_F(HashFileTest, ExtraDigestsComeFromTheSameReadAsTheMd5) {
    TDigestKinds kinds;
    for (const TDigestKind kind : {TDigestKind::Sha1, TDigestKind::Sha256, TDigestKind::Sha512})
        kinds.Add(kind);
    for (const size_t size : {size_t{0}, size_t{120}, size_t{5'000'017}}) {
        const std::string bytes = Content(size);
        const std::string path = MakeFile(std::to_string(size).append(".bin").c_str(), bytes);
        TExtraDigests direct(kinds);
        direct.Update(reinterpret_cast<const unsigned char*>(bytes.data()), size);
        TDigestTexts expected;
        direct.Finish(expected);

        TExtraDigestTap tap(kinds);
        TDigestWatch watch;
        watch.Tap = &tap;
        EXPECT_EQ(HashFile(path, watch), HashFile(path)) << size;
        EXPECT_EQ(tap.Finish(), expected) << size;
    }
}

TEST_F(HashFileTest, AFolderOrAMissingFileIsAnOpenFailure) {
    ExpectOpenFailure(FDir.Path());
    ExpectOpenFailure(FDir.PathOf("missing"));
    ExpectOpenFailure("");
}

// Another process holding the file open for writing counts as an open failure; one holding it
// open for reading does not get in the way.
TEST_F(HashFileTest, AFileAnotherProcessWritesIsAnOpenFailureOneItReadsIsDigested) {
    const std::string path = MakeFile("shared", Content(120));
    for (const int mode : {O_WRONLY, O_RDONLY}) {
        TChildProcess holder([&](TChildProcess& self) {
            if (open(path.c_str(), mode) < 0) return 1;
            self.ReadyAndWait();
            return 0;
        });
        ASSERT_TRUE(holder.WaitReady());
        if (mode == O_WRONLY) {
            ExpectOpenFailure(path);
        } else {
            EXPECT_EQ(HashFile(path), "B81415CFFA8F75BC9206E27579140BC5");
        }
        holder.Go();
        EXPECT_EQ(holder.Wait(), 0);
    }
}

// Reading our own memory at address 0 fails with an I/O error: the file opens, the read fails.
TEST_F(HashFileTest, AFailingReadIsAReadError) {
    EXPECT_THROW(HashFile("/proc/self/mem"), EReadError);
}

// The descriptor by which process `pid` has `path` open, or -1.
int DescriptorOf(pid_t pid, const std::string& path) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return -1;
    int found = -1;
    while (dirent* entry = readdir(dir)) {
        char target[PATH_MAX];
        const std::string link = folder + "/" + entry->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof target);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == path) {
            found = std::atoi(entry->d_name);
            break;
        }
    }
    closedir(dir);
    return found;
}

// How far process `pid` has read through descriptor `fd`.
int64_t ReadOffsetOf(pid_t pid, int fd) {
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
    std::string key;
    int64_t value = -1;
    while (info >> key >> value)
        if (key == "pos:") return value;
    return -1;
}

// A file that changes while it is read gives no digest. With a lease no writer could get in,
// and root gets a lease on any file; so the digest runs in a child that has dropped to nobody,
// over a file root owns, where no lease can be had. The child is stopped mid-digest, the file
// is changed, and the child goes on.
TEST_F(HashFileTest, AFileChangedDuringTheDigestIsAReadError) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to digest as another user, without a lease";
    ASSERT_EQ(chmod(FDir.Path().c_str(), 0755), 0);
    const int64_t size = 64 << 20;
    const std::string path = MakeFile("changing", Content(size));
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);

    const struct {
        const char* Name;
        std::function<void(int fd)> Change;
    } cases[] = {
        {"written in place",
         [](int fd) {
             ASSERT_EQ(pwrite(fd, "X", 1, size - 1), 1);
             const timespec later[2] = {{0, UTIME_OMIT}, {4'000'000'000, 0}};
             ASSERT_EQ(futimens(fd, later), 0);
         }},
        {"cut short", [](int fd) { ASSERT_EQ(ftruncate(fd, size / 2 + 10), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TChildProcess digester([&](TChildProcess& self) {
            if (setgid(65534) != 0 || setuid(65534) != 0) return 10;
            self.Ready();
            try {
                HashFile(path);
                return 1;
            } catch (const EReadError&) {
                return 0;
            }
        });
        ASSERT_TRUE(digester.WaitReady());
        int fd = -1;
        for (int i = 0; i < 200'000 && fd < 0 && digester.Running(); ++i)
            fd = DescriptorOf(digester.Pid(), path);
        ASSERT_GE(fd, 0) << "never saw the child open the file";
        // Stopped before its first read, the child would take the changed file as the file it
        // opened; the change must fall between bytes already digested and bytes still to come.
        for (int i = 0; i < 200'000 && ReadOffsetOf(digester.Pid(), fd) <= 0 && digester.Running();
             ++i) {
        }
        ASSERT_EQ(kill(digester.Pid(), SIGSTOP), 0);
        int status = 0;
        ASSERT_EQ(waitpid(digester.Pid(), &status, WUNTRACED), digester.Pid());
        ASSERT_TRUE(WIFSTOPPED(status));
        const int64_t offset = ReadOffsetOf(digester.Pid(), fd);
        ASSERT_GT(offset, 0) << "too early: the child had read nothing";
        ASSERT_LT(offset, size / 2) << "too late: nothing to test";

        // Non-blocking: were the child holding a lease, this open would be refused at once.
        const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(writer, 0) << "the child holds a lease; the no-lease path is not reached";
        c.Change(writer);
        close(writer);
        kill(digester.Pid(), SIGCONT);
        EXPECT_EQ(digester.Wait(), 0) << "1: a digest came back, 2: another failure";

        std::ofstream(path, std::ios::binary) << Content(size);  // whole again for the next case
    }
}

}  // namespace
