// The skinned hash window and the About window on the offscreen platform: what they draw, where
// presses go, the move by the face, the marks, the Update button and the modal About window.
// Presses go through the window (QWindow events), so they reach the front-most control under
// the pointer and are held off by a modal window, as a real pointer's would be.
#include "StandInUpdater.h"
#include "hash/Placement.h"
#include "hash/Unit1.h"
#include "hash/Unit2.h"
#include "skins/hash/HashSkin.h"
#include "support/ScriptedDialogs.h"
#include "ui/Application.h"
#include "ui/Fonts.h"
#include "ui/Jpeg.h"
#include "ui/SkinPicture.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

// Readable failure messages for the Qt types, for this file alone.
static void PrintTo(const QPoint& p, std::ostream* out) {
    *out << "(" << p.x() << "," << p.y() << ")";
}
static void PrintTo(const QSize& s, std::ostream* out) { *out << s.width() << "x" << s.height(); }
static void PrintTo(const QRect& r, std::ostream* out) {
    *out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace {

QImage Picture(const char* path) { return LoadJpeg(QString::fromLatin1(path)); }

// The window as it is drawn, one image pixel per window pixel.
QImage Drawn(QWidget* window) {
    return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// How many pixels of `drawn` within `area` differ from `expected` at `offset` + the same place.
// Both are drawn without scaling, so a picture drawn where it belongs matches to the bit.
int Differences(const QImage& drawn, const QRect& area, const QImage& expected,
                const QPoint& offset = QPoint()) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += (drawn.pixel(x, y) & 0xFFFFFF) !=
                     (expected.pixel(x - offset.x(), y - offset.y()) & 0xFFFFFF);
    return count;
}

testing::AssertionResult Near(const QImage& image, int x, int y, QColor expected) {
    const QColor c = image.pixelColor(x, y);
    if (std::abs(c.red() - expected.red()) <= 24 && std::abs(c.green() - expected.green()) <= 24 &&
        std::abs(c.blue() - expected.blue()) <= 24)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "pixel " << x << "," << y << " is " << c.name().toStdString() << ", expected near "
           << expected.name().toStdString();
}

TEST(PlacementTest, WindowsStartInTheMiddleOfTheDesktopInWholePixelsNeverBelowZero) {
    const struct {
        QSize Desktop, Window;
        QPoint Place;
    } cases[] = {
        {{1024, 768}, {340, 340}, {342, 214}},
        {{1025, 769}, {340, 340}, {342, 214}},    // halves rounded down
        {{2944, 1080}, {340, 340}, {1302, 370}},  // two monitors side by side
        {{1024, 768}, {500, 250}, {262, 259}},
        {{340, 340}, {340, 340}, {0, 0}},
        {{300, 200}, {340, 340}, {0, 0}},  // larger than the desktop: never off its top-left
        {{341, 200}, {340, 340}, {0, 0}},
    };
    for (const auto& [desktop, window, place] : cases) {
        SCOPED_TRACE(testing::PrintToString(desktop) + " " + testing::PrintToString(window));
        EXPECT_EQ(DesktopCentre(desktop, window), place);
    }
}

class SkinnedWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        RegisterWindowFont();
        SetApplicationTitle("Sumstone");
    }

    void SetUp() override {
        ASSERT_TRUE(FProgramFolder.isValid());
        Form = std::make_unique<TForm1>(FProgramFolder.path().toStdString() + "/");
        ASSERT_FALSE(Form->Refused());
        Form2 = std::make_unique<TForm2>();
        Form->SetAboutWindow(Form2.get());
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }

    void TearDown() override {
        // Nothing may be left modal for the next test, whatever this one did.
        if (Form2->isVisible()) Form2->reject();
    }

    QWindow* Window() const { return Form->windowHandle(); }
    // `control`'s point `at` in the window.
    QPoint InWindow(QWidget* control, QPoint at) const { return control->mapTo(Form.get(), at); }
    QPoint Centre(QWidget* control) const { return InWindow(control, control->rect().center()); }

    // Presses `button` at `from` in the window, moves the pointer by `by` and releases it
    // there, wherever the window has gone meanwhile.
    void Drag(QPoint from, QPoint by, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(Window(), button, {}, from);
        const QPoint pointer = Window()->mapToGlobal(from + by);
        QTest::mouseMove(Window(), from + by);
        QTest::mouseRelease(Window(), button, {}, Window()->mapFromGlobal(pointer));
    }

    void Click(QPoint at) { QTest::mouseClick(Window(), Qt::LeftButton, {}, at); }

    // Every control that lies over the face, back to front.
    std::vector<QWidget*> ControlsOverTheFace() const {
        return {Form->Label3,      Form->Label4,   Form->Label5,  Form->minimize,
                Form->closebutton, Form->openfile, Form->savelog, Form->aboutbox,
                Form->clearlog,    Form->Edit1,    Form->Memo1};
    }

    // A program at the updater's place in the install layout.
    QString UpdaterPath() const { return FProgramFolder.filePath("Update/Sumstone Updater"); }
    QString ProgramFolderFile(const QString& name) const { return FProgramFolder.filePath(name); }

    TScriptedDialogs Dialogs;
    std::unique_ptr<TForm1> Form;
    std::unique_ptr<TForm2> Form2;

  private:
    QTemporaryDir FProgramFolder;
};

TEST_F(SkinnedWindowTest, TheHashWindowIsDrawnFromItsPicturesAtTheirNaturalSizes) {
    const QImage drawn = Drawn(Form.get());
    const QImage face = Picture(HashSkin::Face);
    ASSERT_EQ(drawn.size(), QSize(340, 340));
    ASSERT_EQ(face.size(), QSize(340, 340));

    // The look of the face: the black title strip, the black edge line, the green margins at
    // the bottom corners.
    EXPECT_TRUE(Near(drawn, 200, 7, Qt::black));
    EXPECT_TRUE(Near(drawn, 0, 200, Qt::black));
    EXPECT_TRUE(Near(drawn, 339, 200, Qt::black));
    EXPECT_TRUE(Near(drawn, 170, 339, Qt::black));
    EXPECT_TRUE(Near(drawn, 3, 336, QColor(108, 196, 94)));
    EXPECT_TRUE(Near(drawn, 336, 336, QColor(108, 196, 94)));

    // The picture buttons, each picture whole at its control's top-left corner.
    const struct {
        QWidget* Control;
        const char* Path;
    } buttons[] = {{Form->openfile, HashSkin::OpenFileButton},
                   {Form->savelog, HashSkin::SaveLogButton},
                   {Form->aboutbox, HashSkin::UpdateButton},
                   {Form->clearlog, HashSkin::ClearLogButton}};
    for (const auto& [control, path] : buttons) {
        SCOPED_TRACE(path);
        const QImage picture = Picture(path);
        ASSERT_EQ(picture.size(), QSize(60, 15));
        EXPECT_EQ(Differences(drawn, control->geometry(), picture, control->pos()), 0);
    }

    // The marks: the 7 x 7 picture at the top-left of the 10 x 10 control, the face around it.
    const struct {
        QWidget* Control;
        const char* Path;
    } marks[] = {{Form->minimize, HashSkin::MinimizeMark},
                 {Form->closebutton, HashSkin::CloseMark}};
    for (const auto& [control, path] : marks) {
        SCOPED_TRACE(path);
        const QImage picture = Picture(path);
        ASSERT_EQ(picture.size(), QSize(7, 7));
        const QRect pictureArea(control->pos(), picture.size());
        EXPECT_EQ(Differences(drawn, pictureArea, picture, control->pos()), 0);
        EXPECT_EQ(Differences(drawn, QRect(control->x() + 7, control->y(), 3, 10), face), 0);
        EXPECT_EQ(Differences(drawn, QRect(control->x(), control->y() + 7, 7, 3), face), 0);
    }
    // The minimise mark's white bar lies along its bottom; the cross's middle is white.
    EXPECT_TRUE(Near(drawn, Form->minimize->x() + 3, Form->minimize->y() + 6, Qt::white));
    EXPECT_TRUE(Near(drawn, Form->minimize->x() + 3, Form->minimize->y() + 2, Qt::black));
    EXPECT_TRUE(Near(drawn, Form->closebutton->x() + 3, Form->closebutton->y() + 3, Qt::white));

    // "?" is white on the black strip with nothing behind it but the face.
    const QRect mark = Form->Label5->geometry();
    int white = 0;
    for (int y = mark.top(); y <= mark.bottom(); ++y)
        for (int x = mark.left(); x <= mark.right(); ++x)
            white += qGray(drawn.pixel(x, y)) > 200 && qGray(face.pixel(x, y)) < 60;
    EXPECT_GE(white, 4) << "no white question mark";
    for (const QPoint corner : {mark.topLeft(), mark.bottomLeft(), mark.bottomRight()})
        EXPECT_EQ(drawn.pixel(corner) & 0xFFFFFF, face.pixel(corner) & 0xFFFFFF);

    // The other labels: dark text on a white ground of their own.
    for (QLabel* label : {Form->Label3, Form->Label4}) {
        SCOPED_TRACE(label->text().toStdString());
        const QRect area = label->geometry();
        EXPECT_EQ(drawn.pixel(area.topLeft()) & 0xFFFFFF, 0xFFFFFFu);
        EXPECT_EQ(drawn.pixel(area.bottomRight()) & 0xFFFFFF, 0xFFFFFFu);
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                dark += qGray(drawn.pixel(x, y)) < 100;
        EXPECT_GE(dark, 10) << "no text";
    }

    // Everywhere else the face shows, unscaled and unmoved.
    QRegion covered;
    for (QWidget* control :
         {static_cast<QWidget*>(Form->Label3), static_cast<QWidget*>(Form->Label4),
          static_cast<QWidget*>(Form->Label5), static_cast<QWidget*>(Form->Edit1),
          static_cast<QWidget*>(Form->Memo1), static_cast<QWidget*>(Form->openfile),
          static_cast<QWidget*>(Form->savelog), static_cast<QWidget*>(Form->aboutbox),
          static_cast<QWidget*>(Form->clearlog)})
        covered += control->geometry();
    covered += QRect(Form->minimize->pos(), QSize(7, 7));
    covered += QRect(Form->closebutton->pos(), QSize(7, 7));
    int differences = 0;
    for (int y = 0; y < 340; ++y)
        for (int x = 0; x < 340; ++x)
            if (!covered.contains(QPoint(x, y)))
                differences += (drawn.pixel(x, y) & 0xFFFFFF) != (face.pixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(differences, 0);
}

TEST_F(SkinnedWindowTest, EachControlSitsAtItsPlaceAndTakesThePressesThere) {
    EXPECT_TRUE(Form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(Form->minimumSize(), QSize(340, 340));
    EXPECT_EQ(Form->maximumSize(), QSize(340, 340));
    EXPECT_EQ(Form->pos(), DesktopCentre(DesktopSize(), QSize(340, 340)));

    const struct {
        QWidget* Control;
        QRect Place;
    } controls[] = {
        {Form->body, {0, 0, 340, 340}},        {Form->minimize, {317, 4, 10, 10}},
        {Form->closebutton, {328, 4, 10, 10}}, {Form->openfile, {34, 311, 60, 15}},
        {Form->savelog, {104, 311, 60, 15}},   {Form->aboutbox, {174, 311, 60, 15}},
        {Form->clearlog, {244, 311, 60, 15}},  {Form->Edit1, {50, 32, 240, 21}},
        {Form->Memo1, {10, 72, 320, 233}},
    };
    for (const auto& [control, place] : controls) {
        SCOPED_TRACE(testing::PrintToString(place));
        EXPECT_EQ(control->geometry(), place);
    }
    // Labels are one line of the window font high: 13 pixels at least, whatever the Tahoma.
    for (QLabel* label : {Form->Label3, Form->Label4, Form->Label5})
        EXPECT_GE(label->height(), 13) << label->text().toStdString();
    EXPECT_EQ(Form->Label5->pos(), QPoint(308, 0));
    EXPECT_EQ(Form->Label5->text(), "?");
    EXPECT_TRUE(Form->Label5->font().bold());
    EXPECT_EQ(Form->Label5->font().pixelSize(), 11);
    EXPECT_FALSE(Form->Label5->autoFillBackground());

    // The front-most control under each corner of a control's area is that control: the face
    // only takes what no other control covers, and the fields lie in front of everything.
    for (QWidget* control : ControlsOverTheFace()) {
        const QRect area = control->geometry();
        for (const QPoint corner :
             {area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight()}) {
            QWidget* hit = Form->childAt(corner);
            EXPECT_TRUE(hit == control || control->isAncestorOf(hit))
                << control->metaObject()->className() << " " << testing::PrintToString(area)
                << " does not take " << testing::PrintToString(corner);
        }
    }
    // Between the marks and beside "?" lies the face.
    EXPECT_EQ(Form->childAt(327, 8), Form->body);
    EXPECT_EQ(Form->childAt(315, 8), Form->body);

    // Only the fields take the keyboard focus.
    for (QWidget* control :
         {static_cast<QWidget*>(Form->body), static_cast<QWidget*>(Form->Label3),
          static_cast<QWidget*>(Form->Label4), static_cast<QWidget*>(Form->Label5),
          static_cast<QWidget*>(Form->minimize), static_cast<QWidget*>(Form->closebutton)})
        EXPECT_EQ(control->focusPolicy(), Qt::NoFocus) << control->metaObject()->className();
}

TEST_F(SkinnedWindowTest, BothWindowsBearTheProgramIconAndTheWindowFont) {
    const QIcon program = HashSkin::ProgramIcon();
    for (QWidget* window :
         {static_cast<QWidget*>(Form.get()), static_cast<QWidget*>(Form2.get())}) {
        SCOPED_TRACE(window->windowTitle().toStdString());
        const QIcon icon = window->windowIcon();
        for (int side : {16, 32, 48, 64}) {
            EXPECT_TRUE(icon.availableSizes().contains(QSize(side, side))) << side;
            EXPECT_EQ(icon.pixmap(side).toImage(), program.pixmap(side).toImage()) << side;
        }
        EXPECT_EQ(window->font(), WindowFont());
        EXPECT_EQ(window->font().pixelSize(), 11);
    }
}

// The hints show when the pointer rests on a control, also while another window is active: each
// names the control's keys, Open File's also drag and drop.
TEST_F(SkinnedWindowTest, EachControlHintsAtItsKeysAndOpenFileAtDragAndDrop) {
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_FALSE(Form->isActiveWindow());

    const struct {
        QWidget* Control;
        QString Hint;
    } cases[] = {
        {Form->openfile, "Open File (Ctrl+O)\nYou can also Drag and Drop"},
        {Form->savelog, "Save Log (Ctrl+S)"},
        {Form->aboutbox, "Update (Ctrl+U)"},
        {Form->clearlog, "Clear Log (Ctrl+L)"},
        {Form->minimize, "Minimise (Ctrl+M)"},
        {Form->closebutton, "Close (Ctrl+W, Ctrl+Q)"},
        {Form->Label5, "About Sumstone (F1)"},
    };
    for (const auto& [control, hint] : cases) {
        SCOPED_TRACE(hint.toStdString());
        QTest::mouseMove(control, control->rect().center());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return QToolTip::isVisible() && QToolTip::text() == hint; }, 5000))
            << QToolTip::text().toStdString();
        QToolTip::hideText();
    }
}

TEST_F(SkinnedWindowTest, APressOfAnyButtonOnTheFaceMovesTheWindowWithThePointer) {
    const QPoint faceSpots[] = {
        {200, 7},    // the title strip
        {4, 200},    // the margin beside the log
        {327, 8},    // between the marks
        {335, 330},  // the bottom right corner
    };
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        for (const QPoint spot : faceSpots) {
            SCOPED_TRACE(testing::PrintToString(spot) + " button " +
                         std::to_string(static_cast<int>(button)));
            const QPoint before = Form->pos();
            Drag(spot, QPoint(-25, -15), button);
            EXPECT_EQ(Form->pos(), before + QPoint(-25, -15));

            // Once the button is up, the pointer goes on alone.
            QTest::mouseMove(Window(), spot);
            EXPECT_EQ(Form->pos(), before + QPoint(-25, -15));
        }
    }
    EXPECT_FALSE(Form->isMinimized());
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(Dialogs.Boxes.empty());
}

TEST_F(SkinnedWindowTest, PressesOnTheLabelsMarksButtonsAndFieldsDoNotMoveTheWindow) {
    const QPoint before = Form->pos();
    for (QWidget* control : ControlsOverTheFace()) {
        SCOPED_TRACE(control->metaObject()->className());
        // Released away from the control, the press clicks nothing either.
        Drag(Centre(control), QPoint(-25, 20));
        EXPECT_EQ(Form->pos(), before);
    }
    EXPECT_TRUE(Form->isVisible());
    EXPECT_FALSE(Form->isMinimized());
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_TRUE(Dialogs.Prompts.empty());
    EXPECT_TRUE(Dialogs.Boxes.empty());
}

// Sent to the face itself: a double click arrives there as a press, a release and then a
// double-click event in place of the second press, the button still held.
TEST_F(SkinnedWindowTest, ADoubleClickOnTheFaceOnlyMovesTheWindow) {
    const QPoint before = Form->pos();
    const QPoint spot(200, 7);
    QTest::mouseClick(Form->body, Qt::LeftButton, {}, spot);
    QTest::mouseDClick(Form->body, Qt::LeftButton, {}, spot);
    QTest::mouseMove(Form->body, spot + QPoint(30, 20));
    QTest::mouseRelease(Form->body, Qt::LeftButton, {}, spot + QPoint(30, 20));

    EXPECT_EQ(Form->pos(), before + QPoint(30, 20));
    EXPECT_EQ(Form->size(), QSize(340, 340));
    EXPECT_EQ(Form->windowState(), Qt::WindowNoState);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_TRUE(Dialogs.Boxes.empty());
}

TEST_F(SkinnedWindowTest, AClickAnywhereInAMarkWorksAlsoWhereTheFaceShowsThrough) {
    Form->Edit1->setText("900150983CD24FB0D6963F7D28E17F72");
    Form->Memo1->setPlainText("an entry\nnot saved\n");
    const QPoint place = Form->pos();
    // (0,0) and (6,6) lie on the 7 x 7 picture; the others on the face around it.
    const QPoint spots[] = {{0, 0}, {6, 6}, {9, 0}, {0, 9}, {9, 9}, {8, 3}};

    for (const QPoint spot : spots) {
        SCOPED_TRACE("minimise at " + testing::PrintToString(spot));
        Click(InWindow(Form->minimize, spot));
        EXPECT_TRUE(Form->isMinimized());
        // What restoring the program from the taskbar does.
        Form->showNormal();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
        EXPECT_FALSE(Form->isMinimized());
        EXPECT_EQ(Form->pos(), place);
        EXPECT_EQ(Form->Edit1->text(), "900150983CD24FB0D6963F7D28E17F72");
        EXPECT_EQ(Form->Memo1->toPlainText(), "an entry\nnot saved\n");
    }

    // Closing the hash window ends the program's message loop; a loop still running after five
    // seconds ends with 1.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QApplication::exit(1); });
    for (const QPoint spot : spots) {
        SCOPED_TRACE("close at " + testing::PrintToString(spot));
        QTimer::singleShot(0, Form.get(), [&] { Click(InWindow(Form->closebutton, spot)); });
        watchdog.start(5000);
        EXPECT_EQ(QApplication::exec(), 0);
        watchdog.stop();
        EXPECT_FALSE(Form->isVisible());
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }
    // Nothing asked about the log that was not saved.
    EXPECT_TRUE(Dialogs.Boxes.empty());
    EXPECT_TRUE(Dialogs.Prompts.empty());
}

TEST_F(SkinnedWindowTest, TheUpdateButtonStartsTheUpdaterByPathEachTimeItIsClicked) {
    PlaceStandInUpdater(ProgramFolderFile(""));

    Click(Centre(Form->aboutbox));
    Click(Centre(Form->aboutbox));

    const auto starts = [&] { return StandInStarts(ProgramFolderFile("")); };
    for (int wait = 0; wait < 100 && starts() != "started\nstarted\n"; ++wait) QTest::qWait(100);
    EXPECT_EQ(starts(), "started\nstarted\n");
    EXPECT_TRUE(Form->isVisible());
    EXPECT_TRUE(Dialogs.Boxes.empty());
}

TEST_F(SkinnedWindowTest, AnUpdaterThatCannotStartIsNotReportedAndTheWindowGoesOn) {
    ASSERT_TRUE(QDir().mkpath(ProgramFolderFile("Update")));
    const struct {
        const char* What;
        std::function<void()> Prepare;
    } places[] = {
        {"nothing at the updater's place", [] {}},
        {"a file that may not run",
         [&] {
             QFile file(UpdaterPath());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("#!/bin/sh\n");
         }},
        {"a folder",
         [&] {
             ASSERT_TRUE(QFile::remove(UpdaterPath()));
             ASSERT_TRUE(QDir().mkpath(UpdaterPath()));
         }},
    };
    for (const auto& [what, prepare] : places) {
        SCOPED_TRACE(what);
        prepare();
        Click(Centre(Form->aboutbox));
        EXPECT_TRUE(Dialogs.Boxes.empty());
        EXPECT_TRUE(Form->isVisible());
    }

    // The window still works: a file is hashed and logged.
    QFile abc(ProgramFolderFile("abc"));
    ASSERT_TRUE(abc.open(QIODevice::WriteOnly));
    abc.write("abc");
    abc.close();
    Dialogs.SetNextFileName(abc.fileName());
    Click(Centre(Form->openfile));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->Digesting(); }, 60'000));
    EXPECT_EQ(Form->Edit1->text(), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_TRUE(Dialogs.Boxes.empty());
    EXPECT_TRUE(Form->isVisible());
}

TEST_F(SkinnedWindowTest, TheAboutWindowIsModalClosesOnItsPictureOrItsKeysAndOpensAgainInPlace) {
    const QPoint centre = DesktopCentre(DesktopSize(), QSize(500, 250));
    const QPoint hashWindowPlace = Form->pos();
    int showings = 0;
    // Each showing ends another way: a click on the picture, or one of its keys.
    const std::function<void()> closings[] = {
        [&] { QTest::mouseClick(Form2->windowHandle(), Qt::LeftButton, {}, QPoint(480, 20)); },
        [&] { QTest::keyClick(Form2.get(), Qt::Key_Escape); },
        [&] { QTest::keyClick(Form2.get(), Qt::Key_Return); },
        [&] { QTest::keyClick(Form2.get(), Qt::Key_Enter, Qt::KeypadModifier); },
        [&] { QTest::keyClick(Form2.get(), Qt::Key_Space); },
    };

    // Runs inside the About window's modal display, once it is up.
    std::function<void()> whileShown = [&] {
        ++showings;
        EXPECT_TRUE(Form2->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), Form2.get());
        EXPECT_EQ(Form2->pos(), centre);

        // The hash window takes no clicks and no drags meanwhile, "?" included.
        Dialogs.SetNextFileName(std::nullopt);
        Click(Centre(Form->openfile));
        Click(Centre(Form->Label5));
        Drag(QPoint(200, 7), QPoint(30, 30));
        EXPECT_TRUE(Dialogs.Prompts.empty());
        EXPECT_EQ(Form->pos(), hashWindowPlace);

        // Other keys leave it open.
        QTest::keyClick(Form2.get(), Qt::Key_A);
        QTest::keyClick(Form2.get(), Qt::Key_Tab);
        EXPECT_TRUE(Form2->isVisible());

        closings[showings - 1]();
    };
    // Should the window not close, the test fails instead of waiting for ever.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        ADD_FAILURE() << "the About window did not close";
        Form2->reject();
    });

    for (int round = 1; round <= static_cast<int>(std::size(closings)); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        QTimer::singleShot(0, Form2.get(), whileShown);
        watchdog.start(5000);
        // Sent to "?" itself, so that no event is handled after the click's own: the display
        // must be over by the time the click returns.
        QTest::mouseClick(Form->Label5, Qt::LeftButton);
        watchdog.stop();

        EXPECT_EQ(showings, round);
        EXPECT_FALSE(Form2->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(Form2->result(), QDialog::Rejected);
    }

    // The hash window takes clicks again.
    Dialogs.SetNextFileName(std::nullopt);
    Click(Centre(Form->openfile));
    EXPECT_EQ(Dialogs.Prompts.size(), 1u);
    EXPECT_TRUE(Dialogs.Boxes.empty());
}

// On a screen scaled by 2, every picture is the double-size drawing, pixel for pixel, at twice
// its control's place: nothing is the natural picture enlarged.
TEST_F(SkinnedWindowTest, OnAScreenScaledTwiceThePicturesComeFromTheirDoubleSizeDrawings) {
    QImage drawn(680, 680, QImage::Format_RGB32);
    drawn.setDevicePixelRatio(2);
    drawn.fill(Qt::magenta);
    Form->render(&drawn);
    drawn.setDevicePixelRatio(1);

    const struct {
        QWidget* Control;
        const char* Path;
    } pictures[] = {
        {Form->openfile, HashSkin::OpenFileButton}, {Form->savelog, HashSkin::SaveLogButton},
        {Form->aboutbox, HashSkin::UpdateButton},   {Form->clearlog, HashSkin::ClearLogButton},
        {Form->minimize, HashSkin::MinimizeMark},   {Form->closebutton, HashSkin::CloseMark}};
    for (const auto& [control, path] : pictures) {
        SCOPED_TRACE(path);
        const QImage picture = LoadJpeg(DoubleSizePath(QString::fromLatin1(path)));
        const QRect area(control->pos() * 2, picture.size());
        EXPECT_EQ(Differences(drawn, area, picture, area.topLeft()), 0);
    }
    // The face where no control covers it: the title strip and the bottom band.
    const QImage face = LoadJpeg(DoubleSizePath(QString::fromLatin1(HashSkin::Face)));
    EXPECT_EQ(Differences(drawn, QRect(200, 0, 400, 26), face), 0);
    EXPECT_EQ(Differences(drawn, QRect(0, 654, 680, 26), face), 0);

    TForm2 form2;
    QImage about(1000, 500, QImage::Format_RGB32);
    about.setDevicePixelRatio(2);
    form2.render(&about);
    about.setDevicePixelRatio(1);
    EXPECT_EQ(Differences(about, about.rect(),
                          LoadJpeg(DoubleSizePath(QString::fromLatin1(HashSkin::About)))),
              0);
}

TEST(AboutWindowTest, IsDrawnFromItsPictureWholeAndUnscaled) {
    TForm2 form2;
    EXPECT_EQ(form2.minimumSize(), QSize(500, 250));
    EXPECT_EQ(form2.maximumSize(), QSize(500, 250));
    EXPECT_EQ(form2.Image1->geometry(), QRect(0, 0, 500, 250));
    const QImage about = Picture(HashSkin::About);
    ASSERT_EQ(about.size(), QSize(500, 250));
    const QImage drawn = Drawn(&form2);
    ASSERT_EQ(drawn.size(), QSize(500, 250));
    EXPECT_EQ(Differences(drawn, drawn.rect(), about), 0);
}

}  // namespace
