// Bringing a window into sight when files arrive for it: restored, raised and activated, or,
// where activation does not come, asking for attention instead; on the offscreen platform, whose
// window manager grants every activation unless a test takes the focus away again.
#include "WindowInSight.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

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

    // Brings Window into sight, noting each window that asks for attention.
    void Bring() {
        BringIntoSight(Window, [this](QWidget& window) { Asked.push_back(&window); });
    }
    // Lets the window manager's answer, and the check after it, pass.
    static void WaitForTheAnswer() { QTest::qWait(ActivationAnswerMs * 2); }

    QWidget Window;
    QWidget Other;  // the window the user worked in
    std::vector<QWidget*> Asked;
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
        WaitForTheAnswer();
        EXPECT_TRUE(Asked.empty());
    }
}

TEST_F(WindowInSightTest, WhereActivationDoesNotComeTheWindowAsksForAttentionOnce) {
    Window.setWindowState(Qt::WindowMinimized);
    Bring();
    // A window manager that refuses keeps the focus where the user has it.
    Other.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Asked.empty(); }, ActivationAnswerMs * 10));
    WaitForTheAnswer();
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
    WaitForTheAnswer();
    EXPECT_TRUE(Asked.empty());
}

TEST_F(WindowInSightTest, AHiddenWindowStaysHiddenAndAsksForNothing) {
    Window.hide();
    Bring();
    WaitForTheAnswer();
    EXPECT_FALSE(Window.isVisible());
    EXPECT_TRUE(Asked.empty());
    EXPECT_EQ(QApplication::activeWindow(), &Other);
}

}  // namespace
