// The named mutex against the real OS: several processes, each a forked child of the test.
#include "platform/NamedMutex.h"

#include "support/ChildProcess.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

// A child process that makes a TNamedMutex, reports the outcome, and holds it until released
// (or killed). The child starts on Go(), so that many children can race for one name.
class THolder {
  public:
    THolder(const std::string& name, const std::string& folder, bool spawnSleeper = false) {
        if (pipe(FGo) != 0 || pipe(FReport) != 0) return;
        FPid = fork();
        if (FPid == 0) {
            // Only this holder's own pipe ends stay open, so that no sibling keeps another
            // holder's "go" pipe alive.
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != FGo[0] && fd != FReport[1]) close(fd);
            char byte;
            if (read(FGo[0], &byte, 1) != 1) _exit(1);  // the parent went away without a start
            TNamedMutex mutex(name, folder);
            char outcome = static_cast<char>('0' + mutex.Outcome());
            if (spawnSleeper) {
                // A program started while the name is held; it must not keep the name.
                pid_t sleeper;
                char* argv[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("60"), nullptr};
                if (posix_spawn(&sleeper, argv[0], nullptr, nullptr, argv, environ) != 0) _exit(1);
                (void)!write(FReport[1], &sleeper, sizeof sleeper);
            }
            (void)!write(FReport[1], &outcome, 1);
            while (read(FGo[0], &byte, 1) < 0 && errno == EINTR) {
            }
            _exit(0);
        }
        close(FGo[0]);
        close(FReport[1]);
        FGo[0] = FReport[1] = -1;
    }
    ~THolder() {
        Release();
        for (int fd : {FGo[0], FGo[1], FReport[0], FReport[1]})
            if (fd >= 0) close(fd);
    }
    THolder(const THolder&) = delete;
    THolder& operator=(const THolder&) = delete;

    // Lets the child make its mutex.
    void Go() { (void)!write(FGo[1], "g", 1); }
    // Returns the child's outcome; -1 when it did not report within ten seconds.
    int Outcome() {
        pollfd wait{FReport[0], POLLIN, 0};
        char outcome;
        if (poll(&wait, 1, 10000) != 1 || read(FReport[0], &outcome, 1) != 1) return -1;
        return outcome - '0';
    }
    // Returns the pid of the program the child started, after Go().
    pid_t Sleeper() {
        pid_t sleeper = -1;
        pollfd wait{FReport[0], POLLIN, 0};
        if (poll(&wait, 1, 10000) != 1 ||
            read(FReport[0], &sleeper, sizeof sleeper) != sizeof sleeper)
            return -1;
        return sleeper;
    }
    // Ends the child, which lets its hold go, and waits for the end.
    void Release() {
        if (FPid <= 0) return;
        if (FGo[1] >= 0) close(FGo[1]);
        FGo[1] = -1;
        waitpid(FPid, nullptr, 0);
        FPid = -1;
    }
    // Ends the child the hard way, as a crash would.
    void Kill() {
        if (FPid > 0) kill(FPid, SIGKILL);
        Release();
    }

  private:
    pid_t FPid = -1;
    int FGo[2] = {-1, -1};
    int FReport[2] = {-1, -1};
};

class NamedMutexTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(FSession.Valid()); }
    std::string Folder() const { return FSession.Path(); }

    int OutcomeInChild(const std::string& name) {
        THolder holder(name, Folder());
        holder.Go();
        return holder.Outcome();
    }

  private:
    TTempFolder FSession;
};

TEST_F(NamedMutexTest, TheNameExistsWhileAnyHolderLivesTheRefusedOneIncluded) {
    const std::string name = "uniqueIDSumstone-Orrinwick.v10";
    THolder first(name, Folder());
    first.Go();
    ASSERT_EQ(first.Outcome(), TNamedMutex::Created);

    THolder second(name, Folder());
    second.Go();
    EXPECT_EQ(second.Outcome(), TNamedMutex::AlreadyExists);

    first.Kill();
    EXPECT_EQ(OutcomeInChild(name), TNamedMutex::AlreadyExists) << "the refused holder let go";

    second.Release();
    EXPECT_EQ(OutcomeInChild(name), TNamedMutex::Created) << "the name outlived its holders";
    // Another name, and the same name in another session, were never taken.
    EXPECT_EQ(OutcomeInChild(name + "2"), TNamedMutex::Created);
    TTempFolder otherSession;
    TNamedMutex elsewhere(name, otherSession.Path());
    EXPECT_EQ(elsewhere.Outcome(), TNamedMutex::Created);
}

// Asking whether a name is held takes no hold: a start after the question still creates it, and
// the answer follows every holder, one in another process included, until the last lets go.
TEST_F(NamedMutexTest, AskingWhetherANameIsHeldTakesNoHold) {
    const std::string name = "uniqueIDSumstone-Orrinwick.v10";
    EXPECT_FALSE(NamedMutexHeld(name, Folder())) << "a name never made";
    THolder holder(name, Folder());
    holder.Go();
    ASSERT_EQ(holder.Outcome(), TNamedMutex::Created);
    EXPECT_TRUE(NamedMutexHeld(name, Folder()));
    EXPECT_FALSE(NamedMutexHeld(name + "2", Folder()));
    holder.Release();
    EXPECT_FALSE(NamedMutexHeld(name, Folder()));
    {
        TNamedMutex again(name, Folder());
        EXPECT_EQ(again.Outcome(), TNamedMutex::Created) << "the question kept the name";
        EXPECT_TRUE(NamedMutexHeld(name, Folder()));
    }
    EXPECT_FALSE(NamedMutexHeld(name, Folder()));
    EXPECT_FALSE(NamedMutexHeld(name, ""));
}

TEST_F(NamedMutexTest, WithinOneProcessASecondMakingFindsTheFirstAndDestroyingReleases) {
    auto first = std::make_unique<TNamedMutex>("in process", Folder());
    ASSERT_EQ(first->Outcome(), TNamedMutex::Created);
    {
        TNamedMutex second("in process", Folder());
        EXPECT_EQ(second.Outcome(), TNamedMutex::AlreadyExists);
    }
    first.reset();
    TNamedMutex third("in process", Folder());
    EXPECT_EQ(third.Outcome(), TNamedMutex::Created);
}

TEST_F(NamedMutexTest, OfManyStartsAtOnceExactlyOneCreates) {
    for (int round = 0; round < 10; ++round) {
        const std::string name = "race " + std::to_string(round);
        std::vector<std::unique_ptr<THolder>> holders;
        for (int i = 0; i < 8; ++i) holders.push_back(std::make_unique<THolder>(name, Folder()));
        for (auto& holder : holders) holder->Go();
        int created = 0, exists = 0;
        for (auto& holder : holders) {
            const int outcome = holder->Outcome();
            created += outcome == TNamedMutex::Created;
            exists += outcome == TNamedMutex::AlreadyExists;
        }
        EXPECT_EQ(created, 1) << "round " << round;
        EXPECT_EQ(exists, 7) << "round " << round;
    }
}

TEST_F(NamedMutexTest, AProgramStartedByAHolderDoesNotKeepTheName) {
    THolder holder("inherited?", Folder(), true);
    holder.Go();
    const pid_t sleeper = holder.Sleeper();
    ASSERT_GT(sleeper, 0);
    EXPECT_EQ(holder.Outcome(), TNamedMutex::Created);
    holder.Release();

    EXPECT_EQ(OutcomeInChild("inherited?"), TNamedMutex::Created);
    kill(sleeper, SIGKILL);  // the holder's orphan; whoever adopted it reaps it
}

TEST_F(NamedMutexTest, NamesWithSlashesStayInsideTheFolder) {
    TNamedMutex mutex("../escape/name", Folder());
    EXPECT_EQ(mutex.Outcome(), TNamedMutex::Created);
    EXPECT_EQ(OutcomeInChild("../escape/name"), TNamedMutex::AlreadyExists);
    struct stat info {};
    EXPECT_NE(stat((Folder() + "/../escape").c_str(), &info), 0);
}

TEST_F(NamedMutexTest, AFolderThatCannotHoldMarkersGivesFailed) {
    EXPECT_EQ(TNamedMutex("name", Folder() + "/missing").Outcome(), TNamedMutex::Failed);
    EXPECT_EQ(TNamedMutex("name", "").Outcome(), TNamedMutex::Failed);
}

// A runtime folder that other users may enter is not this session's. Here another user takes
// the name while the folder is still closed, then opens the folder and its markers to everyone,
// as on a machine whose runtime folder is shared: the name held there keeps nobody out.
TEST_F(NamedMutexTest, ANameHeldInAnotherUsersRuntimeFolderDoesNotCount) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to be two users";
    const std::string runtime = Folder() + "/runtime";
    const std::string name = "held by another user " + std::to_string(getpid());
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    TNamedMutex theirs(name, runtime);
    ASSERT_EQ(theirs.Outcome(), TNamedMutex::Created);
    ASSERT_EQ(chmod(Folder().c_str(), 0711), 0);
    ASSERT_EQ(chmod(runtime.c_str(), 01777), 0);
    DIR* listing = opendir(runtime.c_str());
    ASSERT_NE(listing, nullptr);
    while (const dirent* entry = readdir(listing))
        if (entry->d_name[0] != '.') fchmodat(dirfd(listing), entry->d_name, 0666, 0);
    closedir(listing);

    TChildProcess user([&](TChildProcess&) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) return 100;
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        return static_cast<int>(TNamedMutex(name).Outcome());
    });
    ASSERT_TRUE(user.Started());
    EXPECT_EQ(user.Wait(), TNamedMutex::Created);
    // Nor may a caller that names such a folder itself use it.
    EXPECT_EQ(TNamedMutex(name, runtime).Outcome(), TNamedMutex::Failed);
}

}  // namespace
