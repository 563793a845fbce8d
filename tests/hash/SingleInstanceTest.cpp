// One Sumstone at a time, with real processes: each test starts its own X server (Xvfb) and
// session folder, and tells the instances apart by the windows they show. A running instance
// shows the hash window, the only window of 340 x 340 titled "Sumstone"; a refused one shows
// its message box, also titled "Sumstone" but of another size, and never the hash window.
#include "XSession.h"
#include "support/PrivateSession.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using xsession::TProgram;
using xsession::TXServer;
using xsession::WaitUntil;

struct TShownWindow {
    pid_t Pid;
    int Width, Height;
    bool IsHashWindow() const { return Width == 340 && Height == 340; }
};

class SingleInstanceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FSession.Valid());
        ASSERT_FALSE(FX.Display().empty()) << "Xvfb did not start";
    }

    std::unique_ptr<TProgram> StartSumstone() {
        return std::make_unique<TProgram>(
            std::vector<std::string>{SUMSTONE_EXE},
            std::map<std::string, std::string>{{"DISPLAY", FX.Display()},
                                               {"QT_QPA_PLATFORM", "xcb"}});
    }

    // Output of xdotool on this test's display.
    std::string XDoTool(const std::string& arguments) {
        return xsession::XDoTool(FX.Display(), arguments);
    }

    // The visible windows titled exactly `title`, by id.
    std::map<std::string, TShownWindow> Shown(const std::string& title = "Sumstone") {
        std::map<std::string, TShownWindow> shown;
        std::istringstream ids(XDoTool("search --onlyvisible --name '^" + title + "$'"));
        for (std::string id; ids >> id;) {
            TShownWindow window{};
            window.Pid = std::atoi(XDoTool("getwindowpid " + id).c_str());
            std::istringstream geometry(XDoTool("getwindowgeometry --shell " + id));
            for (std::string line; std::getline(geometry, line);) {
                if (line.rfind("WIDTH=", 0) == 0) window.Width = std::stoi(line.substr(6));
                if (line.rfind("HEIGHT=", 0) == 0) window.Height = std::stoi(line.substr(7));
            }
            shown[id] = window;
        }
        return shown;
    }

    // What `program` shows: its hash windows and its boxes.
    struct TShowing {
        int HashWindows = 0;
        int Boxes = 0;
        std::vector<std::string> BoxIds;
    };
    TShowing ShowingOf(const TProgram& program) {
        TShowing showing;
        for (const auto& [id, window] : Shown()) {
            if (window.Pid != program.Pid()) continue;
            if (window.IsHashWindow()) {
                ++showing.HashWindows;
            } else {
                ++showing.Boxes;
                showing.BoxIds.push_back(id);
            }
        }
        return showing;
    }

    void ExpectRuns(TProgram& program) {
        ASSERT_TRUE(WaitUntil([&] { return ShowingOf(program).HashWindows == 1; }))
            << "no hash window from " << program.Pid();
        const TShowing showing = ShowingOf(program);
        EXPECT_EQ(showing.Boxes, 0);
        EXPECT_TRUE(program.Running());
    }

    void ExpectRefused(TProgram& program) {
        ASSERT_TRUE(WaitUntil([&] { return ShowingOf(program).Boxes == 1; }))
            << "no box from " << program.Pid();
        EXPECT_EQ(ShowingOf(program).HashWindows, 0);
        EXPECT_TRUE(program.Running()) << "the refused instance must wait for OK";
    }

    // Presses Enter in the box of the refused `program` and expects it to end at once.
    void Dismiss(TProgram& program) {
        const TShowing showing = ShowingOf(program);
        ASSERT_EQ(showing.BoxIds.size(), 1u);
        XDoTool("key --window " + showing.BoxIds[0] + " Return");
        EXPECT_EQ(program.Wait(), 0) << "the refused instance did not end after OK";
        EXPECT_EQ(ShowingOf(program).HashWindows, 0);
    }

    void End(TProgram& program) {
        kill(program.Pid(), SIGTERM);
        EXPECT_TRUE(program.Wait());
    }

    TPrivateSession FSession;  // every Sumstone started inherits it
    TXServer FX;
};

TEST_F(SingleInstanceTest, OfTwoStartsAtTheSameMomentExactlyOneRuns) {
    auto first = StartSumstone();
    auto second = StartSumstone();

    ASSERT_TRUE(WaitUntil([&] { return Shown().size() >= 2; })) << "fewer than two windows";
    std::this_thread::sleep_for(500ms);  // time for a wrong third window to show up
    const TShowing one = ShowingOf(*first);
    const TShowing two = ShowingOf(*second);
    EXPECT_EQ(one.HashWindows + two.HashWindows, 1);
    EXPECT_EQ(one.Boxes + two.Boxes, 1);
    EXPECT_EQ(Shown().size(), 2u);

    TProgram& refused = one.Boxes ? *first : *second;
    TProgram& running = one.Boxes ? *second : *first;
    Dismiss(refused);
    EXPECT_TRUE(running.Running());
    EXPECT_EQ(ShowingOf(running).HashWindows, 1);
}

TEST_F(SingleInstanceTest, AStartWhileOneRunsIsRefusedAndAStartAfterItEndedRuns) {
    auto first = StartSumstone();
    ExpectRuns(*first);
    EXPECT_TRUE(Shown("About").empty()) << "the About window must start hidden";

    auto second = StartSumstone();
    ExpectRefused(*second);
    Dismiss(*second);
    EXPECT_TRUE(first->Running());

    End(*first);
    auto third = StartSumstone();
    ExpectRuns(*third);
}

TEST_F(SingleInstanceTest, ARefusedInstanceKeepsTheNameTakenWhileItsBoxShows) {
    auto first = StartSumstone();
    ExpectRuns(*first);
    auto second = StartSumstone();
    ExpectRefused(*second);

    End(*first);
    auto third = StartSumstone();
    ExpectRefused(*third);

    Dismiss(*second);
    Dismiss(*third);
    auto fourth = StartSumstone();
    ExpectRuns(*fourth);
}

// With no runtime folder, Sumstone's fallback below /tmp is refused when another user made it
// first: each start then says so in a box before it runs, rather than run beside another one
// without a word. Run as a user of its own, whose fallback another user has taken.
TEST_F(SingleInstanceTest, AStartWhosePrivateFolderAnotherUserTookSaysSo) {
    constexpr uid_t User = 65532;
    const std::string taken = "/tmp/sumstone-" + std::to_string(User);
    ASSERT_EQ(mkdir(taken.c_str(), 0700), 0) << taken << " is there already";
    struct TRemove {
        std::string Folder;
        ~TRemove() { rmdir(Folder.c_str()); }
    } remove{taken};
    ASSERT_EQ(chown(taken.c_str(), User - 1, User - 1), 0);

    // A relative runtime folder counts as none.
    TProgram sumstone({SUMSTONE_EXE},
                      {{"DISPLAY", FX.Display()},
                       {"QT_QPA_PLATFORM", "xcb"},
                       {"XDG_RUNTIME_DIR", "relative"},
                       {"HOME", "/nonexistent"}},
                      -1, User);
    ASSERT_TRUE(WaitUntil([&] { return ShowingOf(sumstone).Boxes == 1; })) << "no box said why";
    EXPECT_EQ(ShowingOf(sumstone).HashWindows, 0);
    XDoTool("key --window " + ShowingOf(sumstone).BoxIds[0] + " Return");
    ExpectRuns(sumstone);
    End(sumstone);
}

}  // namespace
