// The skinned windows of a real Sumstone on a private X server with no window manager, driven by
// xdotool: where the windows appear, the move by the face (the window system offers no move of
// its own there), the marks, "?" and the Update button, the icon the windows carry, and a quit
// request while the About window is shown.
#include "StandInUpdater.h"
#include "XSession.h"
#include "platform/TopWindows.h"
#include "support/PrivateSession.h"

#include <QDir>
#include <QFile>
#include <QRect>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using xsession::TProgram;
using xsession::TXServer;
using xsession::WaitUntil;

// The Xvfb screen is 1024 x 768: the hash window starts at ((1024 - 340) / 2, (768 - 340) / 2),
// the About window at ((1024 - 500) / 2, (768 - 250) / 2).
const QRect HashWindowAtStart(342, 214, 340, 340);
const QRect AboutWindowPlace(262, 259, 500, 250);

class ChromeOnDisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FSession.Valid());
        ASSERT_TRUE(FInstall.isValid());
        ASSERT_FALSE(FX.Display().empty()) << "Xvfb did not start";

        // M with Sumstone and, at the updater's place, a stand-in that notes each start.
        ASSERT_TRUE(QFile::copy(SUMSTONE_EXE, FInstall.filePath("Sumstone")));
        PlaceStandInUpdater(FInstall.path());

        FSumstone = std::make_unique<TProgram>(
            std::vector<std::string>{FInstall.filePath("Sumstone").toStdString()},
            std::map<std::string, std::string>{{"DISPLAY", FX.Display()},
                                               {"QT_QPA_PLATFORM", "xcb"}});
        ASSERT_TRUE(WaitUntil([&] { return Geometry("Sumstone").has_value(); }))
            << "no hash window";
    }

    // The program goes before its X server, so that it never sees the display vanish.
    void TearDown() override { FSumstone.reset(); }

    std::string XDoTool(const std::string& arguments) {
        return xsession::XDoTool(FX.Display(), arguments);
    }

    // The id of the visible window titled exactly `title`, "" when there is none.
    std::string WindowId(const std::string& title) {
        std::istringstream ids(XDoTool("search --onlyvisible --name '^" + title + "$'"));
        std::string id;
        ids >> id;
        return id;
    }

    // Where the visible window titled `title` lies on the screen.
    std::optional<QRect> Geometry(const std::string& title) {
        const std::string id = WindowId(title);
        if (id.empty()) return std::nullopt;
        std::map<std::string, int> values;
        std::istringstream shell(XDoTool("getwindowgeometry --shell " + id));
        for (std::string line; std::getline(shell, line);)
            if (const auto equals = line.find('='); equals != std::string::npos)
                values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
        return QRect(values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]);
    }

    bool HasGeometry(const std::string& title, const QRect& place) {
        return WaitUntil([&] { return Geometry(title) == place; }, 10s);
    }

    // Clicks the left button at `at` on the screen.
    void ClickAt(QPoint at) {
        XDoTool("mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " click 1");
    }

    // Presses the left button at `from`, moves the pointer by `by` in two steps and releases it.
    void DragAt(QPoint from, QPoint by) {
        const QPoint half = from + by / 2, to = from + by;
        XDoTool("mousemove " + std::to_string(from.x()) + " " + std::to_string(from.y()) +
                " mousedown 1 mousemove " + std::to_string(half.x()) + " " +
                std::to_string(half.y()) + " mousemove " + std::to_string(to.x()) + " " +
                std::to_string(to.y()) + " mouseup 1");
    }

    QByteArray Starts() { return StandInStarts(FInstall.path()); }

    // The sizes of the icon images that the window titled `title` offers the desktop.
    std::vector<std::string> IconSizes(const std::string& title) {
        std::istringstream listing(xsession::Output("DISPLAY=" + FX.Display() + " xprop -id " +
                                                    WindowId(title) + " _NET_WM_ICON 2>/dev/null"));
        std::vector<std::string> sizes;
        for (std::string line; std::getline(listing, line);)
            if (const auto at = line.find("Icon ("); at != std::string::npos)
                sizes.push_back(line.substr(at + 6, line.find(')', at) - at - 6));
        return sizes;
    }

    std::unique_ptr<TProgram> FSumstone;

  private:
    TPrivateSession FSession;  // Sumstone inherits it
    QTemporaryDir FInstall;
    TXServer FX;
};

TEST_F(ChromeOnDisplayTest, TheHashWindowStartsCentredFollowsItsFaceAndStartsTheUpdater) {
    ASSERT_TRUE(HasGeometry("Sumstone", HashWindowAtStart)) << "not at the centre of the desktop";
    const std::vector<std::string> programIcon = {"16 x 16", "32 x 32", "48 x 48", "64 x 64"};
    EXPECT_EQ(IconSizes("Sumstone"), programIcon);

    // Dragged by the title strip, the window follows the pointer and stays where it is let go.
    const QPoint origin = HashWindowAtStart.topLeft();
    DragAt(origin + QPoint(200, 7), QPoint(50, 40));
    EXPECT_TRUE(HasGeometry("Sumstone", HashWindowAtStart.translated(50, 40)))
        << "the face did not move the window";
    const QPoint moved = origin + QPoint(50, 40);

    // A drag that starts on the log or on a picture button leaves it where it is.
    DragAt(moved + QPoint(150, 150), QPoint(-60, -50));
    DragAt(moved + QPoint(64, 318), QPoint(-60, -50));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(Geometry("Sumstone"), HashWindowAtStart.translated(50, 40));

    // The Update button starts the program at M + "Update/Sumstone Updater"; Sumstone goes on.
    ClickAt(moved + QPoint(204, 318));
    EXPECT_TRUE(WaitUntil([&] { return Starts() == "started\n"; }, 10s)) << Starts().data();
    EXPECT_TRUE(FSumstone->Running());
    EXPECT_EQ(Geometry("Sumstone"), HashWindowAtStart.translated(50, 40));
}

TEST_F(ChromeOnDisplayTest, TheAboutWindowShowsCentredEachTimeAndAQuitRequestEndsIt) {
    ASSERT_TRUE(HasGeometry("Sumstone", HashWindowAtStart));
    const QPoint question = HashWindowAtStart.topLeft() + QPoint(310, 6);

    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE("showing " + std::to_string(showing));
        ClickAt(question);
        ASSERT_TRUE(HasGeometry("About", AboutWindowPlace)) << "no About window at the centre";
        if (showing == 1) {
            const std::vector<std::string> programIcon = {"16 x 16", "32 x 32", "48 x 48",
                                                          "64 x 64"};
            EXPECT_EQ(IconSizes("About"), programIcon);
            ClickAt(AboutWindowPlace.center());
            EXPECT_TRUE(WaitUntil([&] { return WindowId("About").empty(); }, 10s))
                << "a click on the picture did not close the About window";
        }
    }

    // The updater's quit request, while the About window is shown, ends the program.
    ASSERT_TRUE(PostQuit("Sumstone"));
    EXPECT_EQ(FSumstone->Wait(10s), std::optional<int>(0));
}

TEST_F(ChromeOnDisplayTest, TheCloseMarkEndsTheProgramAtOnce) {
    ASSERT_TRUE(HasGeometry("Sumstone", HashWindowAtStart));
    ClickAt(HashWindowAtStart.topLeft() + QPoint(333, 8));
    EXPECT_EQ(FSumstone->Wait(10s), std::optional<int>(0));
}

}  // namespace
