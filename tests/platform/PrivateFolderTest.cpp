// This user's private folder: where it is, and that a folder others could reach is never used.
#include "platform/PrivateFolder.h"

#include "support/ChildProcess.h"
#include "support/PrivateSession.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets $XDG_RUNTIME_DIR to a value (or unsets it) for the object's life.
class TRuntimeFolder {
  public:
    explicit TRuntimeFolder(const std::optional<std::string>& value) {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) FOld = old;
        if (value)
            setenv("XDG_RUNTIME_DIR", value->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    ~TRuntimeFolder() {
        if (FOld)
            setenv("XDG_RUNTIME_DIR", FOld->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }

  private:
    std::optional<std::string> FOld;
};

class PrivateFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FSession.Valid());
        ASSERT_EQ(mkdir(At("/open").c_str(), 0700), 0);
        ASSERT_EQ(chmod(At("/open").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(At("/private").c_str(), 0700), 0);
        ASSERT_EQ(symlink(At("/private").c_str(), At("/link").c_str()), 0);
        ASSERT_EQ(close(creat(At("/file").c_str(), 0600)), 0);
        ASSERT_EQ(mkdir(At("/theirs").c_str(), 0700), 0);
        if (Root()) {
            ASSERT_EQ(chown(At("/theirs").c_str(), 65534, 65534), 0);
        }
    }
    std::string At(const std::string& name) const { return FSession.Folder() + name; }
    static bool Root() { return geteuid() == 0; }

  private:
    TPrivateSession FSession;
};

}  // namespace

TEST_F(PrivateFolderTest, OnlyARealFolderOfThisUserClosedToOthersIsPrivate) {
    const struct {
        const char* Name;
        bool Private;
    } cases[] = {
        {"/made", true},  {"/private", true},   {"/open", false},         {"/link", false},
        {"/file", false}, {"/theirs", !Root()}, {"/missing/made", false},
    };
    for (const auto& [name, isPrivate] : cases)
        EXPECT_EQ(EnsurePrivateFolder(At(name)), isPrivate) << name;

    struct stat info {};
    ASSERT_EQ(stat(At("/made").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// The runtime folder counts only where it is this user's and closed to others, as a login
// session's is; anywhere else the one fallback below /tmp is used, made private as well.
TEST_F(PrivateFolderTest, LiesInTheRuntimeFolderOnlyWhereThatIsPrivate) {
    const std::string fallback = "/tmp/sumstone-" + std::to_string(geteuid());
    const struct {
        const char* Name;
        std::optional<std::string> Runtime;
        std::string Expected;
    } cases[] = {
        {"private", At(""), At("/sumstone")},
        {"reached through a link", At("/link"), At("/link/sumstone")},
        {"unset", std::nullopt, fallback},
        {"relative", "relative/folder", fallback},
        {"open to others", At("/open"), fallback},
        {"missing", At("/missing"), fallback},
        {"another user's", At(Root() ? "/theirs" : "/open"), fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRuntimeFolder runtime(c.Runtime);
        EXPECT_EQ(PrivateFolder(), c.Expected);
        struct stat info {};
        ASSERT_EQ(lstat(c.Expected.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

// The fallback below /tmp that another user made first is refused, and the reason names it, in a
// child that runs as a user of its own with no runtime folder; a private folder has no problem.
TEST_F(PrivateFolderTest, AFallbackThatAnotherUserMadeFirstIsRefusedWithItsReason) {
    EXPECT_EQ(PrivateFolderProblem(), "");
    if (!Root()) GTEST_SKIP() << "needs the superuser to act as two other users";
    constexpr uid_t User = 65530;
    const std::string taken = "/tmp/sumstone-" + std::to_string(User);
    ASSERT_EQ(mkdir(taken.c_str(), 0700), 0) << taken << " is there already";
    ASSERT_EQ(chown(taken.c_str(), User - 1, User - 1), 0);
    TChildProcess child([&](TChildProcess&) {
        unsetenv("XDG_RUNTIME_DIR");
        if (setgroups(0, nullptr) != 0 || setgid(User) != 0 || setuid(User) != 0) return 10;
        if (!PrivateFolder().empty()) return 11;
        const std::string problem = PrivateFolderProblem();
        if (problem.find('"' + taken + "\" belongs to another user") == std::string::npos)
            return 12;
        return 0;
    });
    EXPECT_EQ(child.Wait(), 0);
    rmdir(taken.c_str());
}
