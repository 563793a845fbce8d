// Files handed to a published title: a list arrives whole and in order, and the sender learns
// that it was taken in; a publisher that takes no files, none at all, or another user's sender
// gets nothing through.
#include "platform/TopWindows.h"

#include "support/PrivateSession.h"
#include "support/TitleLoop.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TPaths = std::vector<std::string>;

// Takes in what `listener` has each time it tells `loop`, until `done` says so or ten seconds
// pass; returns every list of files that came in.
template <typename TDone>
std::vector<TPaths> Serve(TTitleLoop& loop, TTitleListener& listener, TDone done) {
    std::vector<TPaths> lists;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < giveUp) {
        if (!loop.WaitTold(std::chrono::milliseconds(50))) continue;
        TTitleRequests requests = listener.TakeRequests();
        EXPECT_FALSE(requests.Quit);
        for (TPaths& list : requests.FileLists) lists.push_back(std::move(list));
    }
    return lists;
}

bool Ready(const std::future<bool>& posted) {
    return posted.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

class FileHandOverTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(FSession.Valid()); }
    TPrivateSession FSession;
};

}  // namespace

TEST_F(FileHandOverTest, ListsArriveWholeAndInOrderAndTheSenderIsTold) {
    TTitleLoop loop;
    TTitleListener sumstone("Sumstone", true, loop.Ready());
    ASSERT_TRUE(sumstone.Published());
    // Far more than a socket's buffer holds, so the sender must wait while the program reads.
    TPaths many;
    for (int i = 0; i < 20000; ++i)
        many.push_back("/data/" + std::string(100, 'x') + std::to_string(i));
    const TPaths cases[] = {
        {"/home/u/a b.iso", "relative/c\nd", "/tmp/\xC3\xA9t\xC3\xA9", "/x/files Sumstone\n5\n"},
        {"/only/one"},
        many,
    };
    for (const TPaths& paths : cases) {
        SCOPED_TRACE(paths.size());
        std::future<bool> posted =
            std::async(std::launch::async, [&] { return PostFiles("Sumstone", paths); });
        const std::vector<TPaths> lists = Serve(loop, sumstone, [&] { return Ready(posted); });
        EXPECT_TRUE(posted.get());
        ASSERT_EQ(lists.size(), 1u);
        EXPECT_TRUE(lists[0] == paths);
    }
}

TEST_F(FileHandOverTest, NoListGoesThroughWhereNoProgramTakesFiles) {
    const TPaths paths = {"/home/u/a.iso"};
    EXPECT_FALSE(PostFiles("Sumstone", paths)) << "nobody publishes the title";
    {
        // The updater publishes its title too, and so do stand-ins; neither takes files.
        TTitleLoop loop;
        TTitleListener plain("Sumstone", false, loop.Ready());
        std::future<bool> posted =
            std::async(std::launch::async, [&] { return PostFiles("Sumstone", paths); });
        EXPECT_TRUE(Serve(loop, plain, [&] { return Ready(posted); }).empty());
        EXPECT_FALSE(posted.get());
    }
    TTitleListener sumstone("Sumstone", true);
    EXPECT_FALSE(PostFiles("Sumstone Updater", paths)) << "another title";
    EXPECT_FALSE(PostFiles("Sumstone", {})) << "an empty list";
}

// A sender of another user (who reaches the socket through a folder handed over to it by hand)
// is refused, and learns so.
TEST_F(FileHandOverTest, ListFromAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to post as user 65534";
    constexpr uid_t Nobody = 65534;
    TTitleLoop loop;
    TTitleListener sumstone("Sumstone", true, loop.Ready());
    ASSERT_TRUE(sumstone.Published());
    const std::string session = FSession.Folder();
    ASSERT_EQ(::lchown(session.c_str(), Nobody, Nobody), 0);
    for (const auto& entry : fs::recursive_directory_iterator(session))
        ASSERT_EQ(::lchown(entry.path().c_str(), Nobody, Nobody), 0) << entry.path();

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) ::_exit(3);
        ::_exit(PostFiles("Sumstone", {"/home/u/a.iso"}) ? 1 : 0);
    }
    int status = -1;
    const std::vector<TPaths> lists =
        Serve(loop, sumstone, [&] { return ::waitpid(child, &status, WNOHANG) == child; });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the stranger was told its files were taken";
    EXPECT_TRUE(lists.empty());
}
