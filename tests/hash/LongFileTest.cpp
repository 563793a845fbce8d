// Digests long enough to act while they run: progress, cancel, refused input, close and quit.
#include "HashWindowFixture.h"
#include "hash/Unit2.h"
#include "platform/TopWindows.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>

#include <chrono>
#include <functional>

namespace {

using namespace hashwindow;

// Files whose digest takes a while: a sparse file of 2 GiB reads as fast as memory and takes
// seconds to digest, long enough for every test here to act while it runs and to see a
// hundred steps of progress, each about a percent.
class LongFileTest : public HashWindowTest {
  protected:
    void SetUp() override {
        HashWindowTest::SetUp();
        Form->SetAboutWindow(&FAbout);
        Form->Edit1->installEventFilter(&FPaintCounter);
        QFile file(Path("long"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(int64_t{2} << 30));
        LongFile = file.fileName();
    }

    void TearDown() override {
        if (FAbout.isVisible()) FAbout.reject();
    }

    // Drops `paths` on the window and, each time the window's loop gets a turn while it hashes
    // them, records the progress that the field shows and calls `during` with what has been
    // recorded so far. As a last resort, presses Escape after a minute, so that a window that
    // never shows progress fails the test instead of hanging it.
    bool DropWatching(const QStringList& paths, const std::function<void()>& during) {
        QTimer ticks;
        const auto start = std::chrono::steady_clock::now();
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const QString shown = Form->Edit1->text();
            if (ProgressForm.match(shown).hasMatch() &&
                (Progress.isEmpty() || Progress.back() != shown))
                Progress.push_back(shown);
            if (FAbout.isVisible()) {
                AboutShown = true;
                FAbout.reject();
            }
            if (std::chrono::steady_clock::now() - start > std::chrono::minutes(1))
                QTest::keyClick(Form->Edit1, Qt::Key_Escape);
            else
                during();
        });
        ticks.start(5);
        const bool taken = SendDrop(Form.get(), paths);
        // The drop is released at once, its digests still to come; no handler holds it.
        EXPECT_TRUE(Form->Digesting()) << "the drop was held until its digests were over";
        WaitForDigests();
        return taken;
    }

    // Paint events that reached the field while it showed progress.
    int ProgressPaints() const { return FPaintCounter.Count; }

    const QRegularExpression ProgressForm{"^[0-9]{1,3}%$"};
    QString LongFile;
    QStringList Progress;  // each progress text that the field showed, in order
    bool AboutShown = false;

  private:
    class TPaintCounter : public QObject {
      public:
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint &&
                static_cast<QLineEdit*>(watched)->text().endsWith('%'))
                ++Count;
            return false;
        }
        int Count = 0;
    } FPaintCounter;
    TForm2 FAbout;
};

// The field shows the percent done and repaints while the digest runs; Escape cancels the file
// without a box or an entry, skips the rest of the drop and puts back the field as it was, its
// hover saying which file got no digest.
TEST_F(LongFileTest, ProgressShowsAndEscapeCancelsTheRestOfTheDrop) {
    const QString abc = WriteFile("abc", "abc");
    OpenThroughDialog(abc);
    const QString logBefore = Form->Memo1->toPlainText();

    EXPECT_TRUE(DropWatching({LongFile, abc}, [&] {
        if (Progress.size() >= 2 && ProgressPaints() > 0)
            QTest::keyClick(Form->Edit1, Qt::Key_Escape);
    }));

    EXPECT_GE(Progress.size(), 2) << Progress.join(' ').toStdString();
    EXPECT_GT(ProgressPaints(), 0);
    EXPECT_TRUE(Dialogs.Boxes.empty());
    EXPECT_EQ(Form->Memo1->toPlainText(), logBefore);
    EXPECT_EQ(Form->Edit1->text(), DigestOfAbc);
    EXPECT_EQ(Form->Edit1->toolTip().simplified(), "Cancelled: " + QFileInfo(LongFile).fileName() +
                                                       " and the file after it were not hashed");
    EXPECT_TRUE(Form->isVisible());
}

// While the digest runs the window can be moved, but the buttons, "?", a drop and typing into
// the field or the log are refused; the close mark cancels the file and then closes the window.
TEST_F(LongFileTest, WhileADigestRunsNothingElseStartsAndTheCloseMarkClosesAfterIt) {
    const QString abc = WriteFile("abc", "abc");
    Form->Edit1->setText("kept");
    QPoint before, moved;
    bool tried = false, dropTaken = true;

    EXPECT_TRUE(DropWatching({LongFile}, [&] {
        if (Progress.isEmpty() || tried) return;
        tried = true;
        Dialogs.SetNextFileName(abc);
        Dialogs.SetNextFileName(Path("saved"));
        for (QWidget* control : std::initializer_list<QWidget*>{Form->openfile, Form->savelog,
                                                                Form->clearlog, Form->Label5})
            QTest::mouseClick(control, Qt::LeftButton);
        QTest::keyClicks(Form->Edit1, "typed");
        QTest::keyClicks(Form->Memo1, "typed");
        dropTaken = SendDrop(Form.get(), {abc});

        QWindow* window = Form->windowHandle();
        before = Form->pos();
        QTest::mousePress(window, Qt::LeftButton, {}, QPoint(200, 7));
        QTest::mouseMove(window, QPoint(230, 27));
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(200, 7));
        moved = Form->pos();

        QTest::mouseClick(Form->closebutton, Qt::LeftButton);
    }));

    ASSERT_TRUE(tried) << "no progress was shown";
    EXPECT_FALSE(dropTaken);
    EXPECT_TRUE(Dialogs.Prompts.empty());
    EXPECT_FALSE(AboutShown);
    EXPECT_EQ(moved, before + QPoint(30, 20));
    EXPECT_TRUE(Dialogs.Boxes.empty());
    EXPECT_TRUE(Form->Memo1->toPlainText().isEmpty());
    EXPECT_EQ(Form->Edit1->text(), "kept");
    EXPECT_FALSE(QFile::exists(Path("saved.txt")));
    // The close comes back queued, once the digests have stopped.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Form->isVisible(); }, 10'000))
        << "the close mark did not close the window";
}

// The updater's quit request cancels the digest silently, skips the rest of the drop and ends
// the message loop with 0. The test process has a session of its own, so only this window
// hears it.
TEST_F(LongFileTest, AQuitRequestDuringTheDigestEndsTheProgramWithZero) {
    const QString abc = WriteFile("abc", "abc");
    bool posted = false;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        if (!posted && ProgressForm.match(Form->Edit1->text()).hasMatch())
            posted = PostQuit("Sumstone");
    });
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(SendDrop(Form.get(), {LongFile, abc}));
        ticks.start(5);
        // Should the request have been lost, the loop still ends, with another code.
        QTimer::singleShot(60'000, [] { QCoreApplication::exit(99); });
    });

    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(posted);
    EXPECT_FALSE(Form->Digesting());
    EXPECT_TRUE(Dialogs.Boxes.empty());
    EXPECT_TRUE(Form->Memo1->toPlainText().isEmpty());
    EXPECT_TRUE(Form->Edit1->text().isEmpty());
}

}  // namespace
