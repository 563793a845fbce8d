// Top-level windows by title: real processes publish titles, are found, and end on quit requests;
// a published window comes forward on request.
#include "ui/PublishedTitle.h"

#include "support/PrivateSession.h"
#include "ui/Application.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int WaitMs = 10000;

// A running helper program and everything it printed so far.
struct TChild {
    std::unique_ptr<QProcess> Process = std::make_unique<QProcess>();
    QByteArray Output;

    // Waits until the program printed `line`; false when it ended or time ran out first.
    bool WaitForLine(const QByteArray& line, int timeoutMs = WaitMs) {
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
    void SetUp() override { ASSERT_TRUE(FPrivateSession.Valid()); }

    void TearDown() override {
        for (TChild& child : FChildren) {
            child.Process->kill();
            child.Process->waitForFinished(WaitMs);
        }
    }

    // Starts the helper program with `arguments`.
    TChild& Start(const QStringList& arguments) {
        FChildren.emplace_back();
        TChild& child = FChildren.back();
        child.Process->start(PLATFORM_PROCESS_HELPER, arguments);
        EXPECT_TRUE(child.Process->waitForStarted(WaitMs));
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

    TPrivateSession FPrivateSession;
    const std::string FSession = FPrivateSession.Folder();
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
    const fs::path folder = fs::path(FSession) / "sumstone";  // this user's private folder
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
        ASSERT_TRUE(main.Process->waitForFinished(WaitMs));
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

// A request to come forward brings the publisher's shown window back from where the user left it
// (minimised, another window active) and ends nothing.
TEST_F(TopWindowsTest, PostRaiseBringsThePublishersWindowForward) {
    EXPECT_FALSE(PostRaise("Sumstone Updater")) << "nobody publishes the title yet";
    QWidget window;
    QWidget other;
    for (QWidget* shown : {&window, &other}) {
        shown->resize(200, 100);
        shown->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    }
    TPublishedTitle published("Sumstone Updater");
    ASSERT_TRUE(published.Published());
    published.BringForwardOnRequest(&window);
    window.setWindowState(Qt::WindowMinimized);
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    ASSERT_TRUE(PostRaise("Sumstone Updater"));
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_FALSE(window.isMinimized());
    EXPECT_FALSE(QuitRequested());
    EXPECT_FALSE(PostRaise("Sumstone")) << "another title";
}

TEST_F(TopWindowsTest, UpdaterIsNeverTakenForMainProgram) {
    TChild& updater = StartPublisher("Sumstone Updater");
    EXPECT_FALSE(FindTopWindow("Sumstone"));
    EXPECT_FALSE(PostQuit("Sumstone"));

    TChild& main = StartPublisher("Sumstone");
    ASSERT_TRUE(PostQuit("Sumstone"));
    EXPECT_TRUE(main.Process->waitForFinished(WaitMs));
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
    EXPECT_TRUE(FindTopWindow(title.toStdString()));
    EXPECT_FALSE(FindTopWindow(title.chopped(1).toStdString()));
    ASSERT_TRUE(PostQuit(title.toStdString()));
    EXPECT_TRUE(main.Process->waitForFinished(WaitMs));
    EXPECT_EQ(main.Process->exitCode(), 0);
}

TEST_F(TopWindowsTest, PublicationOfKilledProgramCountsAsAbsent) {
    TChild& main = StartPublisher("Sumstone");
    main.Process->kill();  // SIGKILL: nothing is withdrawn
    ASSERT_TRUE(main.Process->waitForFinished(WaitMs));
    ASSERT_EQ(Sockets().size(), 1u) << "the killed program should have left its socket";

    EXPECT_FALSE(FindTopWindow("Sumstone"));
    EXPECT_TRUE(Sockets().empty()) << "the lookup should clear the dead socket away";
    EXPECT_FALSE(PostQuit("Sumstone"));
}

// However many connections sit idle on the program's socket (as a stuck or hostile program of
// the same user could leave them), a request that PostQuit reports as handed over ends it.
TEST_F(TopWindowsTest, IdleConnectionsCannotCrowdOutARequest) {
    TChild& main = StartPublisher("Sumstone");
    const std::vector<fs::path> sockets = Sockets();
    ASSERT_EQ(sockets.size(), 1u);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(sockets[0].string().size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, sockets[0].c_str());

    struct TIdle {
        std::vector<int> Fds;
        ~TIdle() {
            for (int fd : Fds) ::close(fd);
        }
    } idle;
    for (int i = 0; i < 100; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        idle.Fds.push_back(fd);
        // A full backlog holds the connect until the program accepts; never for ever.
        const timeval limit{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
            << "connection " << i << ": " << std::strerror(errno);
    }

    // While the last of them still wait in the backlog, a request is refused, which is allowed;
    // once one is handed over, it must end the program.
    bool posted = false;
    for (int attempt = 0; attempt < 200 && !posted; ++attempt) {
        posted = PostQuit("Sumstone");
        if (!posted) main.Process->waitForFinished(50);
    }
    ASSERT_TRUE(posted) << "never handed over";
    ASSERT_TRUE(main.Process->waitForFinished(WaitMs)) << "the request was dropped";
    EXPECT_EQ(main.Process->exitCode(), 0);
}

// Another user who reaches the socket (here through a folder handed over to it by hand) has
// the request delivered but not honoured; the same request from the owner then is.
TEST_F(TopWindowsTest, RequestFromAnotherUserIsNotHonoured) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to post as user 65534";
    constexpr uid_t Nobody = 65534;
    TChild& main = StartPublisher("Sumstone");

    auto handOver = [this](uid_t owner) {
        ASSERT_EQ(::lchown(FSession.c_str(), owner, owner), 0);
        for (const auto& entry : fs::recursive_directory_iterator(FSession))
            ASSERT_EQ(::lchown(entry.path().c_str(), owner, owner), 0) << entry.path();
    };
    handOver(Nobody);
    TChild& stranger = Start({"post-as", QString::number(Nobody), "Sumstone"});
    ASSERT_TRUE(stranger.Process->waitForFinished(WaitMs));
    stranger.Output += stranger.Process->readAllStandardOutput();
    ASSERT_EQ(stranger.Output, "posted 1\n") << "the request must reach the program";
    EXPECT_FALSE(main.Process->waitForFinished(1000)) << "a stranger's request ended it";
    EXPECT_TRUE(main.Running());

    handOver(0);
    ASSERT_TRUE(PostQuit("Sumstone"));
    EXPECT_TRUE(main.Process->waitForFinished(WaitMs));
    EXPECT_EQ(main.Process->exitCode(), 0);
}

}  // namespace
