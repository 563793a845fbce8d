// Top-level windows by title: real processes publish titles, are found, and end on quit requests.
#include "TopWindows.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 10000;

// A running helper program and everything it printed so far.
struct TChild {
    std::unique_ptr<QProcess> Process = std::make_unique<QProcess>();
    QByteArray Output;

    // Waits until the program printed `line`; false when it ended or time ran out first.
    bool WaitForLine(const QByteArray& line, int timeoutMs = kWaitMs) {
        for (;;) {
            Output += Process->readAllStandardOutput();
            if (Output.split('\n').contains(line)) return true;
            if (!Process->waitForReadyRead(timeoutMs)) {
                Output += Process->readAllStandardOutput();
                return Output.split('\n').contains(line);
            }
        }
    }
    bool Running() const { return Process->state() != QProcess::NotRunning; }
};

// Every test gets a session folder of its own, so that parallel tests and any real Sumstone on
// this machine never see each other's titles.
class TopWindowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/sumstone-topwindows-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        FSession = pattern;
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old != nullptr) FOldSession = old;
        ::setenv("XDG_RUNTIME_DIR", FSession.c_str(), 1);
    }

    void TearDown() override {
        for (TChild& child : FChildren) {
            child.Process->kill();
            child.Process->waitForFinished(kWaitMs);
        }
        if (FOldSession)
            ::setenv("XDG_RUNTIME_DIR", FOldSession->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        std::error_code ignored;
        fs::remove_all(FSession, ignored);
    }

    // Starts the helper program with `arguments`.
    TChild& Start(const QStringList& arguments) {
        FChildren.emplace_back();
        TChild& child = FChildren.back();
        child.Process->start(PLATFORM_PROCESS_HELPER, arguments);
        EXPECT_TRUE(child.Process->waitForStarted(kWaitMs));
        return child;
    }

    // Starts a program that publishes `title` and returns once its message loop runs (with a
    // message box up when `modal`).
    TChild& StartPublisher(const QString& title, bool modal = false) {
        TChild& child =
            Start(modal ? QStringList{"publish", title, "modal"} : QStringList{"publish", title});
        EXPECT_TRUE(child.WaitForLine("ready")) << child.Output.toStdString();
        return child;
    }

    // Sockets anywhere in the session folder: what publications leave on disk.
    std::vector<fs::path> Sockets() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(FSession))
            if (entry.is_socket()) found.push_back(entry.path());
        return found;
    }

    std::string FSession;
    std::optional<std::string> FOldSession;
    std::deque<TChild> FChildren;
};

TEST_F(TopWindowsTest, TitleIsMatchedWhole) {
    {
        TPublishedTitle updater("Sumstone Updater");
        ASSERT_TRUE(updater.Published());
        const struct {
            const char* Title;
            bool Found;
        } cases[] = {
            {"Sumstone Updater", true},   {"Sumstone", false},        {"sumstone updater", false},
            {"Sumstone Updater ", false}, {"Sumstone Update", false}, {"", false},
        };
        for (const auto& c : cases) EXPECT_EQ(FindTopWindow(c.Title), c.Found) << c.Title;
    }
    EXPECT_FALSE(FindTopWindow("Sumstone Updater"));
    EXPECT_TRUE(Sockets().empty());
}

// A folder that others could enter or plant is never used: nothing is published or found there.
TEST_F(TopWindowsTest, FolderThatIsNotPrivateIsRefused) {
    const fs::path folder = fs::path(FSession) / "sumstone-windows";  // the service's folder
    const fs::path elsewhere = fs::path(FSession) / "elsewhere";
    const struct {
        const char* Name;
        std::function<void()> Spoil;
    } cases[] = {
        {"open to others", [&] { fs::permissions(folder, fs::perms(0755)); }},
        {"a link to a private folder",
         [&] {
             fs::remove(folder);
             fs::create_directory(elsewhere);
             fs::permissions(elsewhere, fs::perms::owner_all, fs::perm_options::replace);
             fs::create_directory_symlink(elsewhere, folder);
         }},
        {"owned by another user", [&] { ::chown(folder.c_str(), 65534, 65534); }},
    };
    const bool root = ::geteuid() == 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (std::string(c.Name) == "owned by another user" && !root) continue;
        std::error_code ignored;
        fs::remove(folder, ignored);
        fs::remove_all(elsewhere, ignored);
        {
            TPublishedTitle first("Sumstone");  // makes the folder as it should be
            ASSERT_TRUE(first.Published());
        }
        c.Spoil();
        TPublishedTitle main("Sumstone");
        EXPECT_FALSE(main.Published());
        EXPECT_FALSE(FindTopWindow("Sumstone"));
        EXPECT_TRUE(Sockets().empty());
    }
    if (!root) GTEST_SKIP() << "the folder owned by another user needs root to set up";
}

// The quit request ends the message loop, and also a message box that is up at that moment.
TEST_F(TopWindowsTest, PublisherIsFoundAndEndsOnPostQuit) {
    for (const bool modal : {false, true}) {
        SCOPED_TRACE(modal ? "with a message box up" : "idle");
        TChild& main = StartPublisher("Sumstone", modal);
        EXPECT_TRUE(FindTopWindow("Sumstone"));
        ASSERT_TRUE(PostQuit("Sumstone"));
        ASSERT_TRUE(main.Process->waitForFinished(kWaitMs));
        main.Output += main.Process->readAllStandardOutput();
        EXPECT_EQ(main.Process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(main.Process->exitCode(), 0);
        const QByteArray expected = modal ? "ready\nbox closed\nexit 0\n" : "ready\nexit 0\n";
        EXPECT_EQ(main.Output, expected);
        EXPECT_FALSE(FindTopWindow("Sumstone"));
        EXPECT_FALSE(PostQuit("Sumstone"));
        EXPECT_TRUE(Sockets().empty());
    }
}

TEST_F(TopWindowsTest, UpdaterIsNeverTakenForMainProgram) {
    TChild& updater = StartPublisher("Sumstone Updater");
    EXPECT_FALSE(FindTopWindow("Sumstone"));
    EXPECT_FALSE(PostQuit("Sumstone"));

    TChild& main = StartPublisher("Sumstone");
    ASSERT_TRUE(PostQuit("Sumstone"));
    EXPECT_TRUE(main.Process->waitForFinished(kWaitMs));
    EXPECT_FALSE(PostQuit("Sumstone"));
    EXPECT_FALSE(updater.Process->waitForFinished(500));
    EXPECT_TRUE(updater.Running());
    EXPECT_TRUE(FindTopWindow("Sumstone Updater"));
}

// A session folder path and a title too long for a socket address still work.
TEST_F(TopWindowsTest, LongTitleInLongSessionPath) {
    const std::string deep = FSession + "/" + std::string(120, 'd');
    ASSERT_TRUE(fs::create_directory(deep));
    fs::permissions(deep, fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
    const QString title = "Sumstone " + QString(300, QChar(u'\u00e9'));

    TChild& main = StartPublisher(title);
    EXPECT_TRUE(FindTopWindow(title));
    EXPECT_FALSE(FindTopWindow(title.chopped(1)));
    ASSERT_TRUE(PostQuit(title));
    EXPECT_TRUE(main.Process->waitForFinished(kWaitMs));
    EXPECT_EQ(main.Process->exitCode(), 0);
}

TEST_F(TopWindowsTest, PublicationOfKilledProgramCountsAsAbsent) {
    TChild& main = StartPublisher("Sumstone");
    main.Process->kill();  // SIGKILL: nothing is withdrawn
    ASSERT_TRUE(main.Process->waitForFinished(kWaitMs));
    ASSERT_EQ(Sockets().size(), 1u) << "the killed program should have left its socket";

    EXPECT_FALSE(FindTopWindow("Sumstone"));
    EXPECT_TRUE(Sockets().empty()) << "the lookup should clear the dead socket away";
    EXPECT_FALSE(PostQuit("Sumstone"));
}

// Another user who reaches the socket (here through a folder handed over to it by hand) has
// the request delivered but not honoured; the same request from the owner then is.
TEST_F(TopWindowsTest, RequestFromAnotherUserIsNotHonoured) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to post as user 65534";
    constexpr uid_t kNobody = 65534;
    TChild& main = StartPublisher("Sumstone");

    auto handOver = [this](uid_t owner) {
        fs::permissions(FSession, owner == 0 ? fs::perms::owner_all : fs::perms(0711),
                        fs::perm_options::replace);
        for (const auto& entry : fs::recursive_directory_iterator(FSession))
            ASSERT_EQ(::lchown(entry.path().c_str(), owner, owner), 0) << entry.path();
    };
    handOver(kNobody);
    TChild& stranger = Start({"post-as", QString::number(kNobody), "Sumstone"});
    ASSERT_TRUE(stranger.Process->waitForFinished(kWaitMs));
    stranger.Output += stranger.Process->readAllStandardOutput();
    ASSERT_EQ(stranger.Output, "posted 1\n") << "the request must reach the program";
    EXPECT_FALSE(main.Process->waitForFinished(1000)) << "a stranger's request ended it";
    EXPECT_TRUE(main.Running());

    handOver(0);
    ASSERT_TRUE(PostQuit("Sumstone"));
    EXPECT_TRUE(main.Process->waitForFinished(kWaitMs));
    EXPECT_EQ(main.Process->exitCode(), 0);
}

}  // namespace
