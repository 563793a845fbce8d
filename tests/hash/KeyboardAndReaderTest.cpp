// Every action of the hash window without the mouse: its key, from either field, and its press by
// a screen reader; both refused while files are hashed, as the buttons are. And what the window
// tells a screen reader of its controls and of a verdict.
#include "HashWindowFixture.h"
#include "StandInUpdater.h"
#include "hash/SystemPath.h"
#include "hash/Unit2.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace hashwindow;

class KeyboardTest : public HashWindowTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FProgramFolder.isValid());
        PlaceStandInUpdater(FProgramFolder.path());

        Form = std::make_unique<TForm1>(FProgramFolder.path().toStdString() + "/");
        ASSERT_FALSE(Form->Refused());
        Form->SetAboutWindow(&About);
        Show();
    }

    void TearDown() override {
        if (About.isVisible()) About.reject();
    }

    void Show() {
        Form->showNormal();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }

    int Starts() const {
        return static_cast<int>(StandInStarts(FProgramFolder.path()).count('\n'));
    }

    // Runs `act` and returns whether the About window was shown meanwhile; it is closed again
    // by Escape, as a user would.
    bool ShowsAbout(const std::function<void()>& act) {
        bool shown = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!About.isVisible()) return;
            shown = true;
            QTest::keyClick(&About, Qt::Key_Escape);
        });
        poll.start(10);
        act();
        return shown;
    }

    // The press action that a screen reader finds on `control`.
    static void Press(QWidget* control) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(accessible, nullptr);
        ASSERT_NE(accessible->actionInterface(), nullptr);
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }

    TForm2 About;

  private:
    QTemporaryDir FProgramFolder;
};

// Each key does what its control's click does, with the focus in the digest field or in the log,
// which keep their own keys for typing.
TEST_F(KeyboardTest, EveryActionHasAKeyThatWorksFromEitherField) {
    for (QWidget* focus :
         {static_cast<QWidget*>(Form->Edit1), static_cast<QWidget*>(Form->Memo1)}) {
        SCOPED_TRACE(focus->metaObject()->className());
        const auto key = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
            focus->setFocus();
            QTest::keyClick(focus, key, modifiers);
        };
        const size_t prompts = Dialogs.Prompts.size();
        Dialogs.SetNextFileName(std::nullopt);
        key(Qt::Key_O);
        Dialogs.SetNextFileName(std::nullopt);
        key(Qt::Key_S);
        ASSERT_EQ(Dialogs.Prompts.size(), prompts + 2);
        EXPECT_TRUE(Dialogs.Prompts[prompts].Filter.startsWith("All Files"));
        EXPECT_TRUE(Dialogs.Prompts[prompts + 1].Filter.startsWith("*.txt"));

        Form->Edit1->setText("kept");
        Form->Memo1->setPlainText("typed");
        key(Qt::Key_L);
        EXPECT_TRUE(Form->Memo1->toPlainText().isEmpty());
        EXPECT_EQ(Form->Edit1->text(), "kept");

        const int starts = Starts();
        key(Qt::Key_U);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Starts() == starts + 1; }, 10'000));

        EXPECT_TRUE(ShowsAbout([&] { key(Qt::Key_F1, Qt::NoModifier); }));
        EXPECT_FALSE(About.isVisible());
        // The keys are this window's again once the About window has gone.
        EXPECT_TRUE(QTest::qWaitForWindowActive(Form.get()));

        key(Qt::Key_M);
        EXPECT_TRUE(Form->isMinimized());
        Show();
        for (Qt::Key close : {Qt::Key_W, Qt::Key_Q}) {
            key(close);
            EXPECT_FALSE(Form->isVisible());
            Show();
        }
        EXPECT_TRUE(Dialogs.Boxes.empty());
    }
}

// While files are hashed the buttons' keys and a screen reader's presses of the buttons and "?"
// do nothing, as the buttons' clicks do; minimise and close still work, and the close waits for
// the files to stop.
TEST_F(KeyboardTest, WhileFilesAreHashedTheButtonsRefuseTheirKeysAndPresses) {
    const QString abc = WriteFile("abc", "abc");
    std::atomic<bool> release{false};
    HoldFilesUntil(release);
    Form->Memo1->setPlainText("typed");
    ASSERT_TRUE(Form->HashDroppedFiles(ShellPaths({abc})));

    Dialogs.SetNextFileName(abc);
    Dialogs.SetNextFileName(Path("saved"));
    EXPECT_FALSE(ShowsAbout([&] {
        for (Qt::Key key : {Qt::Key_O, Qt::Key_S, Qt::Key_L, Qt::Key_U})
            QTest::keyClick(Form->Memo1, key, Qt::ControlModifier);
        QTest::keyClick(Form->Memo1, Qt::Key_F1);
        for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
                 Form->openfile, Form->savelog, Form->aboutbox, Form->clearlog}) {
            Press(button);
            // The press lets the button go a moment later; that is its click.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !button->isDown(); }, 5000));
        }
        Press(Form->Label5);
        QCoreApplication::processEvents();
    }));
    EXPECT_TRUE(Form->Digesting());
    EXPECT_TRUE(Dialogs.Prompts.empty());
    EXPECT_EQ(Form->Memo1->toPlainText(), "typed");
    EXPECT_EQ(Starts(), 0);

    QTest::keyClick(Form->Memo1, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(Form->isMinimized());
    Show();
    QTest::keyClick(Form->Memo1, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(Form->isVisible());
    release = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Form->isVisible(); }, 10'000));
    EXPECT_FALSE(Form->Digesting());
    EXPECT_EQ(Form->Memo1->toPlainText(), "typed");
    EXPECT_TRUE(Dialogs.Boxes.empty());
}

// While the About window is up, a screen reader's presses of the hash window's controls do
// nothing, as clicks cannot reach them there.
TEST_F(KeyboardTest, WhileTheAboutWindowIsUpTheHashWindowsPressesDoNothing) {
    Form->Memo1->setPlainText("typed");
    bool pressed = false;
    QTimer::singleShot(0, &About, [&] {
        for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
                 Form->openfile, Form->savelog, Form->aboutbox, Form->clearlog}) {
            Press(button);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !button->isDown(); }, 5000));
        }
        for (QWidget* mark :
             {static_cast<QWidget*>(Form->Label5), static_cast<QWidget*>(Form->minimize),
              static_cast<QWidget*>(Form->closebutton)})
            Press(mark);
        QCoreApplication::processEvents();
        pressed = true;
        About.reject();
    });
    Form->Label5Click();

    EXPECT_TRUE(pressed);
    EXPECT_TRUE(Dialogs.Prompts.empty());
    EXPECT_EQ(Starts(), 0);
    EXPECT_EQ(Form->Memo1->toPlainText(), "typed");
    EXPECT_TRUE(Form->isVisible());
    EXPECT_FALSE(Form->isMinimized());
}

// Tab still moves between the two fields only; no key gave a control of the face the focus.
TEST_F(KeyboardTest, TabMovesBetweenTheTwoFieldsOnly) {
    Form->Edit1->setFocus();
    QStringList visited;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << (QApplication::focusWidget() == Form->Edit1   ? "Edit1"
                    : QApplication::focusWidget() == Form->Memo1 ? "Memo1"
                                                                 : "other");
    }
    EXPECT_EQ(visited, QStringList({"Memo1", "Edit1", "Memo1", "Edit1"}));
    for (QWidget* control : std::initializer_list<QWidget*>{
             Form->body, Form->Label3, Form->Label4, Form->Label5, Form->minimize,
             Form->closebutton, Form->openfile, Form->savelog, Form->aboutbox, Form->clearlog})
        EXPECT_EQ(control->focusPolicy(), Qt::NoFocus);
}

// What a screen reader finds: the window a frame named by its title, every control a click works
// a push button with a press action, the fields named after and labelled by their labels.
TEST_F(KeyboardTest, AScreenReaderFindsEveryControlByRoleNameAndAction) {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(Form.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    EXPECT_EQ(window->text(QAccessible::Name), "Sumstone");

    const struct {
        QWidget* Control;
        QAccessible::Role Role;
        QString Name;
    } controls[] = {
        {Form->minimize, QAccessible::Button, "Minimise"},
        {Form->closebutton, QAccessible::Button, "Close"},
        {Form->Label5, QAccessible::Button, "About Sumstone"},
        {Form->openfile, QAccessible::Button, "Open File"},
        {Form->savelog, QAccessible::Button, "Save Log"},
        {Form->aboutbox, QAccessible::Button, "Update"},
        {Form->clearlog, QAccessible::Button, "Clear Log"},
        {Form->Edit1, QAccessible::EditableText, "MD5 Hash:"},
        {Form->Memo1, QAccessible::EditableText, "MD5 Hash log:"},
    };
    for (const auto& [control, role, name] : controls) {
        SCOPED_TRACE(name.toStdString());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->role(), role);
        EXPECT_EQ(accessible->text(QAccessible::Name), name);
        EXPECT_EQ(accessible->parent()->object(), Form.get());
        if (role == QAccessible::Button) {
            ASSERT_NE(accessible->actionInterface(), nullptr);
            EXPECT_TRUE(accessible->actionInterface()->actionNames().contains(
                QAccessibleActionInterface::pressAction()));
            EXPECT_FALSE(accessible->state().focusable);
        }
    }
    for (const auto& [field, label] :
         {std::pair<QWidget*, QWidget*>{Form->Edit1, Form->Label3}, {Form->Memo1, Form->Label4}}) {
        const auto labels =
            QAccessible::queryAccessibleInterface(field)->relations(QAccessible::Label);
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels.first().first->object(), label);
    }

    // The marks' presses do what their clicks do, and "?" shows the About window.
    Press(Form->minimize);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Form->isMinimized(); }, 5000));
    Show();
    EXPECT_TRUE(ShowsAbout([&] {
        Press(Form->Label5);
        (void)QTest::qWaitFor([&] { return About.isVisible(); }, 5000);
    }));
    Press(Form->closebutton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Form->isVisible(); }, 5000));
}

// The About window tells what its picture shows, and its picture is the button that closes it.
TEST_F(KeyboardTest, TheAboutWindowTellsWhatItsPictureShows) {
    QAccessibleInterface* about = QAccessible::queryAccessibleInterface(&About);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->role(), QAccessible::Dialog);
    EXPECT_EQ(about->text(QAccessible::Name), "About Sumstone");
    const QStringList description = about->text(QAccessible::Description).split('\n');
    ASSERT_EQ(description.size(), 4);
    EXPECT_EQ(description[0], "Version 0.8.1.1");
    EXPECT_TRUE(description[1].startsWith("Open File, or drop files on the window"));
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(About.Image1);
    EXPECT_EQ(picture->role(), QAccessible::Button);
    EXPECT_EQ(picture->text(QAccessible::Name), "Close");
}

// The field's description is what its hover says of a verdict (what screen readers hear of its
// changes is checked end to end, as only a real bus carries it).
TEST_F(KeyboardTest, TheFieldDescribesItsVerdict) {
    const QString abc = WriteFile("abc.iso", "abc");
    QGuiApplication::clipboard()->setText(DigestOfAbc);
    EXPECT_TRUE(Drop(Form.get(), {abc}));
    const QString matched = Form->Edit1->accessibleDescription();
    QGuiApplication::clipboard()->setText(DigestOfEmpty);
    EXPECT_TRUE(Drop(Form.get(), {abc}));
    const QString mismatched = Form->Edit1->accessibleDescription();
    QGuiApplication::clipboard()->clear();

    EXPECT_TRUE(matched.startsWith("Matches the expected MD5 hash")) << matched.toStdString();
    EXPECT_TRUE(mismatched.startsWith("Does not match the expected MD5 hash"))
        << mismatched.toStdString();
    EXPECT_EQ(mismatched, Form->Edit1->toolTip().remove('\n'));
    Form->Edit1->setFocus();
    QTest::keyClicks(Form->Edit1, "x");
    EXPECT_TRUE(Form->Edit1->accessibleDescription().isEmpty());
}

}  // namespace
