// Bringing a window into sight when files arrive for it: restored, raised and activated, or,
// where activation does not come, asking for attention instead; on the offscreen platform, whose
// window manager grants every activation unless a test takes the focus away again. The look
// after the window manager's answer runs when the test has settled that answer, not on a timer.
#include "ui/WindowInSight.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace {

class WindowInSightTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (QWidget* window : {&Window, &Other}) {
            window->resize(200, 100);
            window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        Other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Other));
    }

    // Brings Window into sight, noting each window that asks for attention and keeping the look
    // after the window manager's answer for Answered.
    void Bring() {
        BringIntoSight(
            Window, [this](QWidget& window) { Asked.push_back(&window); },
            [this](QWidget& window, std::function<void()> look) {
                EXPECT_EQ(&window, &Window);
                Looks.push_back(std::move(look));
            });
        EXPECT_EQ(Looks.size(), 1u) << "no look after the answer, or more than one";
    }
    // The window manager has answered as the test settled it: the look runs.
    void Answered() {
        for (const std::function<void()>& look : std::exchange(Looks, {})) look();
    }

    QWidget Window;
    QWidget Other;  // the window the user worked in
    std::vector<QWidget*> Asked;
    std::vector<std::function<void()>> Looks;
};

TEST_F(WindowInSightTest, AWindowBehindOrMinimisedComesBackActiveAndAsksForNothing) {
    const struct {
        const char* Name;
        Qt::WindowStates Before;
        Qt::WindowStates After;
    } cases[] = {
        {"behind another window", Qt::WindowNoState, Qt::WindowNoState},
        {"minimised", Qt::WindowMinimized, Qt::WindowNoState},
        {"minimised from maximised", Qt::WindowMinimized | Qt::WindowMaximized,
         Qt::WindowMaximized},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Window.setWindowState(c.Before);
        Other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Other));

        Bring();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Window));
        EXPECT_EQ(Window.windowState(), c.After);
        EXPECT_TRUE(Window.isVisible());
        Answered();
        EXPECT_TRUE(Asked.empty());
    }
}

TEST_F(WindowInSightTest, WhereActivationDoesNotComeTheWindowAsksForAttentionOnce) {
    Window.setWindowState(Qt::WindowMinimized);
    Bring();
    // A window manager that refuses keeps the focus where the user has it: here it is handed
    // back once the offscreen platform has granted the request.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    Other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Other));
    Answered();
    EXPECT_EQ(Asked, std::vector<QWidget*>{&Window});
    EXPECT_FALSE(Window.isMinimized());
}

TEST_F(WindowInSightTest, WhileABoxIsUpTheBoxIsActivated) {
    QDialog box(&Window);
    box.setModal(true);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    Other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Other));

    Bring();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
    Answered();
    EXPECT_TRUE(Asked.empty());
}

TEST_F(WindowInSightTest, AHiddenWindowStaysHiddenAndAsksForNothing) {
    Window.hide();
    Bring();
    QCoreApplication::processEvents();  // whatever the request left for the platform
    Answered();
    EXPECT_FALSE(Window.isVisible());
    EXPECT_TRUE(Asked.empty());
    EXPECT_EQ(QApplication::activeWindow(), &Other);
}

}  // namespace
