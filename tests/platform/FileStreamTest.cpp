// The file stream against the real system: reads through the read-ahead window, open failures,
// deny-write sharing through leases, 64-bit positions, failed reads and the change check.
#include "platform/FileStream.h"

#include "platform/Exceptions.h"
#include "platform/FileWriter.h"
#include "support/ChildProcess.h"
#include "support/TempFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    uint32_t x = 12345;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<char>(x >> 23);
    }
    return bytes;
}

class FileStreamTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(FDir.Valid()); }
    std::string PathOf(const char* name) const { return FDir.PathOf(name); }
    TTempFolder FDir;
};

// Reads of many sizes in turn, so that reads start and end inside the window, at its edges,
// across a refill, and larger than the window; the last one runs into the end of the file.
TEST_F(FileStreamTest, ReadsDeliverTheFileInOrderAndStopShortAtTheEnd) {
    const std::string path = PathOf("data");
    const std::string bytes = Pattern(700'001);
    WriteWholeFile(path, bytes);

    TFileStream in(path);
    EXPECT_EQ(in.Size(), 700'001);
    const std::vector<int64_t> sizes = {1, 63, 64, 65, 131'000, 1'144, 64, 300'000, 0, 7, 500'000};
    std::string got;
    int64_t expectedPosition = 0;
    for (int64_t size : sizes) {
        std::string chunk(static_cast<size_t>(size), '\0');
        const int64_t delivered = in.Read(chunk.data(), size);
        const int64_t expected = std::min<int64_t>(size, 700'001 - expectedPosition);
        ASSERT_EQ(delivered, expected) << "read of " << size << " at " << expectedPosition;
        expectedPosition += delivered;
        EXPECT_EQ(in.Position(), expectedPosition);
        got.append(chunk.data(), static_cast<size_t>(delivered));
    }
    EXPECT_EQ(got, bytes);
    char more[64];
    EXPECT_EQ(in.Read(more, 64), 0);
    EXPECT_NO_THROW(in.CheckUnchanged());
}

// The start of a file: all of a shorter one, exactly the limit of a longer one, across the
// buffer's edge; a file that cannot be opened fails as the stream does.
TEST_F(FileStreamTest, ReadFileStartStopsAtTheLimit) {
    const std::string path = PathOf("start");
    const std::string bytes = Pattern(200'000);
    WriteWholeFile(path, bytes);
    for (const size_t limit :
         {size_t{0}, size_t{1}, size_t{65'537}, size_t{200'000}, size_t{1} << 22})
        EXPECT_EQ(ReadFileStart(path, limit), bytes.substr(0, limit)) << limit;
    EXPECT_THROW(ReadFileStart(PathOf("missing"), 10), EFOpenError);
}

// Streams share their read-ahead between them, one after the other; streams open at the same
// time must still each read their own file, and a stream opened later its own bytes.
TEST_F(FileStreamTest, StreamsOpenAtOnceOrInTurnEachReadTheirOwnFile) {
    const std::string bytes = Pattern(400'000);
    const std::string reversed(bytes.rbegin(), bytes.rend());
    WriteWholeFile(PathOf("one"), bytes);
    WriteWholeFile(PathOf("two"), reversed);
    auto readAll = [](TFileStream& in, std::string& got) {
        char chunk[1000];
        for (int64_t n; (n = in.Read(chunk, sizeof chunk)) > 0;) got.append(chunk, n);
    };

    std::string gotOne, gotTwo;
    {
        TFileStream one(PathOf("one"));
        TFileStream two(PathOf("two"));
        char chunk[1000];
        for (int i = 0; i < 300; ++i) {
            gotOne.append(chunk, one.Read(chunk, sizeof chunk));
            gotTwo.append(chunk, two.Read(chunk, sizeof chunk));
        }
        readAll(one, gotOne);
        readAll(two, gotTwo);
    }
    EXPECT_TRUE(gotOne == bytes);
    EXPECT_TRUE(gotTwo == reversed);

    for (const char* name : {"two", "one", "two"}) {
        TFileStream in(PathOf(name));
        std::string got;
        readAll(in, got);
        EXPECT_TRUE(got == (name == std::string("one") ? bytes : reversed)) << name;
    }
}

TEST_F(FileStreamTest, OpenFailuresAreOpenErrors) {
    const std::string fifo = PathOf("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string Path;
        std::string Reason;
    } cases[] = {
        {PathOf("missing"), "No such file or directory"},
        {FDir.Path(), "Is a directory"},
        {fifo, "Invalid argument"},  // must not wait for a writer either
    };
    for (const auto& c : cases) {
        try {
            TFileStream in(c.Path);
            ADD_FAILURE() << c.Path << " opened";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Message(), "Cannot open file \"" + c.Path + "\". " + c.Reason);
        }
    }
}

// Another process holding the file open for writing makes our open fail; one holding it open
// for reading does not.
TEST_F(FileStreamTest, AnotherProcessWritingRefusesTheOpenAReaderDoesNot) {
    const std::string path = PathOf("shared");
    WriteWholeFile(path, Pattern(1000));
    for (const int mode : {O_WRONLY, O_RDONLY}) {
        TChildProcess holder([&](TChildProcess& self) {
            const int fd = open(path.c_str(), mode);
            if (fd < 0) return 1;
            self.ReadyAndWait();
            return 0;
        });
        ASSERT_TRUE(holder.WaitReady());
        if (mode == O_WRONLY) {
            EXPECT_THROW(TFileStream{path}, EFOpenError);
        } else {
            TFileStream in(path);
            EXPECT_EQ(in.Size(), 1000);
        }
        holder.Go();
        EXPECT_EQ(holder.Wait(), 0);
    }
}

// While our stream is open a writer cannot get in: a non-blocking open is refused at once, and
// a blocking one waits for our close. The lease break signals us; we must live through it.
TEST_F(FileStreamTest, WritersWaitForTheCloseAndTheBreakSignalIsHarmless) {
    const std::string path = PathOf("leased");
    const std::string bytes = Pattern(100'000);
    WriteWholeFile(path, bytes);

    auto in = std::make_unique<TFileStream>(path);
    const int quick = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    EXPECT_LT(quick, 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    if (quick >= 0) close(quick);

    TChildProcess writer([&](TChildProcess& self) {
        self.Ready();
        const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
        if (fd < 0) return 1;
        return write(fd, "x", 1) == 1 ? 0 : 2;
    });
    ASSERT_TRUE(writer.WaitReady());
    usleep(300'000);
    EXPECT_TRUE(writer.Running()) << "the writer got in while the stream was open";
    std::string got(bytes.size(), '\0');
    EXPECT_EQ(in->Read(got.data(), static_cast<int64_t>(got.size())), 100'000);
    EXPECT_EQ(got, bytes);
    EXPECT_NO_THROW(in->CheckUnchanged());
    in.reset();
    EXPECT_EQ(writer.Wait(), 0);
}

// A size past 4 GiB, on a sparse file. (Positions past 4 GiB: the digest's length test.)
TEST_F(FileStreamTest, SizesAre64Bit) {
    const std::string path = PathOf("sparse");
    const int64_t size = (int64_t{1} << 32) + 100;
    {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, "tail", 4, size - 4), 4);
        close(fd);
    }
    TFileStream in(path);
    EXPECT_EQ(in.Size(), size);
    EXPECT_NO_THROW(in.CheckUnchanged());
}

// A system read that fails delivers 0 and makes the stream's bytes untrustworthy. Reading our
// own memory at address 0 fails with an I/O error.
TEST_F(FileStreamTest, AFailedReadDeliversNothingAndFailsTheCheck) {
    TFileStream in("/proc/self/mem");
    char got[64];
    EXPECT_EQ(in.Read(got, 64), 0);
    EXPECT_THROW(in.CheckUnchanged(), EReadError);
}

// Where no lease can be had the change check is what catches a writer. Root gets a lease on
// any file, so the reader is a child that drops to nobody over a file root owns.
TEST_F(FileStreamTest, WithoutALeaseAChangeWhileOpenFailsTheCheck) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to read as another user without a lease";
    ASSERT_EQ(chmod(FDir.Path().c_str(), 0755), 0);
    const std::string path = PathOf("watched");

    const struct {
        const char* Name;
        std::function<void(int fd)> Change;
        int Expected;  // the child's code: 0 unchanged, 3 change caught
    } cases[] = {
        {"untouched", [](int) {}, 0},
        {"appended", [](int fd) { ASSERT_EQ(pwrite(fd, "more", 4, 200'000), 4); }, 3},
        {"rewritten in place",
         [](int fd) {
             ASSERT_EQ(pwrite(fd, "X", 1, 10), 1);
             const timespec later[2] = {{0, UTIME_OMIT}, {2'000'000'000, 0}};
             ASSERT_EQ(futimens(fd, later), 0);
         },
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteWholeFile(path, Pattern(200'000));
        ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        TChildProcess reader([&](TChildProcess& self) {
            if (setgid(65534) != 0 || setuid(65534) != 0) return 10;
            TFileStream in(path);
            char got[1000];
            if (in.Read(got, 1000) != 1000) return 11;
            self.ReadyAndWait();
            try {
                in.CheckUnchanged();
            } catch (const EReadError&) {
                return 3;
            }
            return 0;
        });
        ASSERT_TRUE(reader.WaitReady());
        // Non-blocking: were the child holding a lease, this open would fail at once.
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0) << "the reader holds a lease; the no-lease path is not reached";
        c.Change(fd);
        close(fd);
        reader.Go();
        EXPECT_EQ(reader.Wait(), c.Expected);
    }
}

}  // namespace
