// The hash window on the offscreen platform: its controls, Open File, drops, the log, and the
// work kept across the updater's restart.
#include "HashWindowFixture.h"
#include "digest/HashFile.h"
#include "drop/KeptWork.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "support/FailingAllocation.h"
#include "support/FileWriterCases.h"
#include "support/FinishCountingTap.h"
#include "support/TempFolder.h"

#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include <sys/resource.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

using namespace hashwindow;

TEST_F(HashWindowTest, ControlsSitAtTheirPlacesInTheWindowFont) {
    EXPECT_EQ(Form->windowTitle(), "Sumstone");
    EXPECT_EQ(Form->size(), QSize(340, 340));
    EXPECT_EQ(Form->minimumSize(), Form->maximumSize());

    const struct {
        QWidget* Control;
        QRect Place;
    } places[] = {
        {Form->Edit1, {50, 32, 240, 21}},     {Form->Memo1, {10, 72, 320, 233}},
        {Form->openfile, {34, 311, 60, 15}},  {Form->savelog, {104, 311, 60, 15}},
        {Form->aboutbox, {174, 311, 60, 15}}, {Form->clearlog, {244, 311, 60, 15}},
    };
    for (const auto& [control, place] : places) {
        SCOPED_TRACE(control->metaObject()->className());
        EXPECT_EQ(control->geometry(), place);
        EXPECT_EQ(control->font(), WindowFont());
        EXPECT_EQ(control->font().pixelSize(), 11);
    }
    // Labels take their size from their text.
    EXPECT_EQ(Form->Label3->text(), "MD5 Hash:");
    EXPECT_EQ(Form->Label4->text(), "MD5 Hash log:");
    EXPECT_EQ(Form->Label3->pos(), QPoint(50, 16));
    EXPECT_EQ(Form->Label4->pos(), QPoint(10, 59));
    for (QLabel* label : {Form->Label3, Form->Label4}) {
        EXPECT_EQ(label->font(), WindowFont());
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
        EXPECT_GE(label->height(), label->fontMetrics().height());
        EXPECT_TRUE(label->autoFillBackground());
        EXPECT_EQ(label->palette().color(QPalette::Window), QColor(Qt::white));
    }
    EXPECT_EQ(Form->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(Form->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_TRUE(Form->Edit1->text().isEmpty());
    EXPECT_TRUE(Form->Memo1->toPlainText().isEmpty());
}

TEST_F(HashWindowTest, FocusStartsInTheDigestFieldAndTabSkipsTheButtons) {
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    EXPECT_EQ(QApplication::focusWidget(), Form->Edit1);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Form->Memo1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), Form->Edit1);
    EXPECT_TRUE(Form->Memo1->toPlainText().isEmpty()) << "Tab went into the log as text";

    // A click on a button leaves the focus where it was.
    Dialogs.SetNextFileName(std::nullopt);
    Dialogs.SetNextFileName(std::nullopt);
    for (QWidget* button : {Form->openfile, Form->savelog, Form->aboutbox, Form->clearlog}) {
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(QApplication::focusWidget(), Form->Edit1);
    }
}

TEST_F(HashWindowTest, OneFileThroughTheOpenDialogGivesItsDigestAndOneEntry) {
    const QString file = WriteFile("abc.txt", "abc");
    OpenThroughDialog(file);

    EXPECT_EQ(Form->Edit1->text(), DigestOfAbc);
    EXPECT_EQ(Log(), Entry(file, DigestOfAbc) << "");
    EXPECT_TRUE(Dialogs.Boxes.empty());
    ASSERT_EQ(Dialogs.Prompts.size(), 1u);
    EXPECT_EQ(Dialogs.Prompts[0].Filter, "All Files (*)");

    // The dialog offers the name chosen last; a cancel changes nothing.
    OpenThroughDialog(std::nullopt);
    ASSERT_EQ(Dialogs.Prompts.size(), 2u);
    EXPECT_EQ(Dialogs.Prompts[1].InitialName, file);
    EXPECT_EQ(Log(), Entry(file, DigestOfAbc) << "");
    EXPECT_TRUE(Dialogs.Boxes.empty());
}

// The platform's own dialogs as the buttons set them up: "All Files" offers every file, also one
// whose name has no dot, and each filter shows only its name; the save dialog's checksum lists
// show their patterns as part of their names.
TEST_F(HashWindowTest, TheDialogsShowTheirFiltersByNameAndAllFilesOffersEveryFile) {
    WriteFile("README", "");
    const QString notes = WriteFile("notes.txt", "");
    Form->OpenDialog1.InitialName = notes;  // both dialogs open in the test's folder
    Form->SaveDialog1.InitialName = notes;

    const TDialogView open = ShownBy(Form->openfile, "README");
    EXPECT_EQ(open.Filters, QStringList{"All Files"});
    EXPECT_TRUE(open.Offered.contains("README")) << open.Offered.join(", ").toStdString();
    EXPECT_TRUE(open.Offered.contains("notes.txt")) << open.Offered.join(", ").toStdString();

    const TDialogView save = ShownBy(Form->savelog, "notes.txt");
    EXPECT_EQ(save.Filters, (QStringList{"*.txt", "MD5 checksum list (*.md5)",
                                         "SHA-256 checksum list (*.sha256)"}));
    EXPECT_TRUE(save.Offered.contains("notes.txt")) << save.Offered.join(", ").toStdString();
    EXPECT_FALSE(save.Offered.contains("README")) << save.Offered.join(", ").toStdString();

    EXPECT_TRUE(Dialogs.Boxes.empty());
    EXPECT_TRUE(Form->Memo1->toPlainText().isEmpty());
    EXPECT_FALSE(QFile::exists(Path("notes.txt.txt")));
}

TEST_F(HashWindowTest, ANameThatDoesNotExistGivesError103Only) {
    Form->Edit1->setText("typed by hand");
    Form->Memo1->setPlainText("kept\n");
    OpenThroughDialog(Path("no such file"));

    EXPECT_EQ(Dialogs.Boxes, std::vector{Message(Error103)});
    EXPECT_EQ(Form->Edit1->text(), "typed by hand");
    EXPECT_EQ(Form->Memo1->toPlainText(), "kept\n");
}

// Open succeeds but reading fails: the memory file of this very process, whose first page is
// never mapped. The failure is not the silent one, so its own text reaches the failure box.
TEST_F(HashWindowTest, AFailureOtherThanAFailedOpenReachesTheFailureBox) {
    const std::string unreadable = "/proc/self/mem";
    std::string failure;
    try {
        HashFile(unreadable);
    } catch (const EDigestOpenError&) {
        FAIL() << "opening " << unreadable << " failed; this test needs a file that opens";
    } catch (const Exception& e) {
        failure = e.what();
    }
    ASSERT_FALSE(failure.empty()) << "reading " << unreadable << " did not fail";

    Form->Edit1->setText(DigestOfEmpty);
    Form->Memo1->setPlainText("kept\n");
    OpenThroughDialog(QString::fromStdString(unreadable));

    EXPECT_EQ(Dialogs.Boxes, std::vector<TRecordedBox>(
                                 {{TRecordedBox::Failure, "Sumstone", FailureText(failure)}}));
    EXPECT_EQ(Form->Edit1->text(), DigestOfEmpty);
    EXPECT_EQ(Form->Memo1->toPlainText(), "kept\n");
}

TEST_F(HashWindowTest, ADropWithAFolderInTheMiddleLogsTheOthersInOrder) {
    const QString first = WriteFile("first", "abc");
    const QString folder = MakeFolder("a folder");
    const QString third = WriteFile("third", "message digest");

    EXPECT_TRUE(Drop(Form.get(), {first, folder, third}));

    EXPECT_EQ(Log(), Entry(first, DigestOfAbc) + Entry(third, DigestOfMessageDigest) << "");
    EXPECT_EQ(Dialogs.Boxes, std::vector({Message(Error103), Message(Error104)}));
    EXPECT_EQ(Form->Edit1->text(), DigestOfMessageDigest);
}

// The log is written once per drop, but a box shown during the drop runs an event loop, as a
// modal box does, and the window behind it must already show every entry before the failure.
TEST_F(HashWindowTest, ABoxDuringADropSeesTheEntriesBeforeIt) {
    class TLookingDialogs : public TScriptedDialogs {
      public:
        explicit TLookingDialogs(const TForm1& form) : FForm(form) {}
        void ShowMessage(const QString& text) override {
            QCoreApplication::processEvents();
            LogAtBoxes.push_back(FForm.Memo1->toPlainText());
            TScriptedDialogs::ShowMessage(text);
        }
        QStringList LogAtBoxes;

      private:
        const TForm1& FForm;
    } looking(*Form);
    const QString first = WriteFile("first", "abc");
    const QString folder = MakeFolder("a folder");
    const QString third = WriteFile("third", "message digest");

    EXPECT_TRUE(Drop(Form.get(), {first, folder, third}));

    const QString before = (Entry(first, DigestOfAbc) << "").join('\n');
    EXPECT_EQ(looking.LogAtBoxes, QStringList({before, before}));
    EXPECT_EQ(Log(), Entry(first, DigestOfAbc) + Entry(third, DigestOfMessageDigest) << "");
}

// The first file is held back until the later files that open have been read whole: the window
// still shows every file in drop order, the boxes of a failed file at its place, each seeing
// the log with exactly the entries before it, while the later files are already digested.
TEST_F(HashWindowTest, ADropShowsItsFilesInDropOrderWhenLaterOnesFinishFirst) {
    class TLookingDialogs : public TScriptedDialogs {
      public:
        explicit TLookingDialogs(const TForm1& form, const std::atomic<int>& finished)
            : FForm(form), FFinished(finished) {}
        void ShowMessage(const QString& text) override {
            LogAtBoxes.push_back(FForm.Memo1->toPlainText());
            FinishedAtBoxes.push_back(FFinished.load());
            TScriptedDialogs::ShowMessage(text);
        }
        QStringList LogAtBoxes;
        std::vector<int> FinishedAtBoxes;

      private:
        const TForm1& FForm;
        const std::atomic<int>& FFinished;
    };
    std::atomic<int> finished{0};
    TLookingDialogs looking(*Form, finished);
    const QString held = WriteFile("held", "abc");
    const QString folder = MakeFolder("a folder");
    const QString empty = WriteFile("empty", "");
    const QString missing = Path("missing");
    const QString last = WriteFile("last", "message digest");
    TDigestSession::TOptions options;
    options.NewTap = [&](size_t, auto&) { return std::make_unique<TFinishCountingTap>(finished); };
    options.Hold = [&](size_t index, std::stop_token stop) {
        while (index == 0 && finished.load() < 2 && !stop.stop_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    Form->SetDigestOptions(options);

    EXPECT_TRUE(Drop(Form.get(), {held, folder, empty, missing, last}));

    const QString first = (Entry(held, DigestOfAbc) << "").join('\n');
    const QString second =
        (Entry(held, DigestOfAbc) + Entry(empty, DigestOfEmpty) << "").join('\n');
    EXPECT_EQ(looking.Boxes, std::vector({Message(Error103), Message(Error104), Message(Error103),
                                          Message(Error104)}));
    EXPECT_EQ(looking.LogAtBoxes, QStringList({first, first, second, second}));
    EXPECT_EQ(looking.FinishedAtBoxes, std::vector({3, 3, 3, 3}));
    EXPECT_EQ(
        Log(),
        Entry(held, DigestOfAbc) + Entry(empty, DigestOfEmpty) + Entry(last, DigestOfMessageDigest)
            << "");
    EXPECT_EQ(Form->Edit1->text(), DigestOfMessageDigest);
}

// A drop longer than the field: every entry in order, the field showing the last digest, and
// the log scrolled so that its end, where the cursor stands, is in view.
TEST_F(HashWindowTest, ALongDropLogsEveryFileInOrderAndEndsScrolledToTheEnd) {
    QStringList files, expected;
    for (int i = 0; i < 30; ++i) {
        files << WriteFile(QString("file%1").arg(i, 2, 10, QLatin1Char('0')), i % 2 ? "abc" : "");
        expected << Entry(files.back(), i % 2 ? DigestOfAbc : DigestOfEmpty);
    }

    EXPECT_TRUE(Drop(Form.get(), files));
    QCoreApplication::processEvents();

    EXPECT_EQ(Log(), expected << "");
    EXPECT_EQ(Form->Edit1->text(), DigestOfAbc);
    EXPECT_GT(Form->Memo1->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(Form->Memo1->textCursor().atEnd());
    EXPECT_TRUE(Form->Memo1->viewport()->rect().contains(Form->Memo1->cursorRect()));
}

// Memory that runs out while a file is opened is that file's open failure, not a failure box:
// the open button shows #103 only; a drop shows #103 and #104 and goes on with the next file.
TEST_F(HashWindowTest, MemoryRunningOutWhileOpeningIsAnOpenFailure) {
    const QString starved = WriteFile("starved", "abc");
    const QString next = WriteFile("next", "message digest");
    // Streams hand their read-ahead buffer on; while this one holds it, each open needs its own.
    const TFileStream holder(WriteFile("held", "").toStdString());
    // One worker, so that the file to be starved is the first one opened.
    TDigestSession::TOptions oneWorker;
    oneWorker.Workers = 1;
    Form->SetDigestOptions(oneWorker);

    FailNextPageAlignedAllocation();
    OpenThroughDialog(starved);
    EXPECT_FALSE(PageAlignedAllocationFailurePending());
    EXPECT_EQ(Dialogs.Boxes, std::vector({Message(Error103)}));
    EXPECT_TRUE(Form->Memo1->toPlainText().isEmpty());

    FailNextPageAlignedAllocation();
    EXPECT_TRUE(Drop(Form.get(), {starved, next}));
    EXPECT_FALSE(PageAlignedAllocationFailurePending());
    EXPECT_EQ(Dialogs.Boxes,
              std::vector({Message(Error103), Message(Error103), Message(Error104)}));
    EXPECT_EQ(Log(), Entry(next, DigestOfMessageDigest) << "");
    EXPECT_EQ(Form->Edit1->text(), DigestOfMessageDigest);
}

TEST_F(HashWindowTest, ADropOfFoldersOnlyGivesAPairOfErrorsPerFolderAndChangesNothing) {
    Form->Edit1->setText(DigestOfAbc);
    const QStringList folders = {MakeFolder("one"), MakeFolder("two")};

    EXPECT_TRUE(Drop(Form.get(), folders));

    EXPECT_EQ(Dialogs.Boxes, std::vector({Message(Error103), Message(Error104), Message(Error103),
                                          Message(Error104)}));
    EXPECT_EQ(Form->Edit1->text(), DigestOfAbc);
    EXPECT_TRUE(Form->Memo1->toPlainText().isEmpty());
}

TEST_F(HashWindowTest, ADroppedPathIsTakenWholeHoweverLong) {
    const QString deep = QString(100, 'a') + "/" + QString(100, 'b') + "/" + QString(100, 'c');
    MakeFolder(deep);
    const QString file = WriteFile(deep + "/file", "abc");
    // Cut at 254 characters, the path would name another file: put one there to be hashed.
    const QString cut = file.left(254);
    ASSERT_TRUE(QFileInfo(cut).dir().exists()) << "the cut must fall in the last folder's name";
    WriteFile(Relative(cut), "");

    EXPECT_TRUE(Drop(Form.get(), {file}));

    EXPECT_TRUE(Dialogs.Boxes.empty());
    EXPECT_EQ(Log(), Entry(file, DigestOfAbc) << "");
    EXPECT_EQ(Form->Edit1->text(), DigestOfAbc);
}

// The log's own field takes dropped text; dropped files must still come to the window.
TEST_F(HashWindowTest, FilesDroppedOnTheFieldsAreHashedNotPasted) {
    const QString file = WriteFile("abc", "abc");

    EXPECT_TRUE(Drop(Form->Memo1->viewport(), {file}));
    EXPECT_TRUE(Drop(Form->Edit1, {file}));

    EXPECT_EQ(Log(), Entry(file, DigestOfAbc) + Entry(file, DigestOfAbc) << "");
    EXPECT_EQ(Form->Edit1->text(), DigestOfAbc);
}

TEST_F(HashWindowTest, SavingAppendsTxtEveryTimeAndReplacesWithoutAsking) {
    const QString file = WriteFile("abc", "abc");
    OpenThroughDialog(file);
    const QByteArray expected = "Checked the file: " + file.toLocal8Bit() +
                                "\r\nMD5 hash: " + DigestOfAbc.toLatin1() + "\r\n" +
                                Separator.toLatin1() + "\r\n";

    SaveThroughDialog(Path("log"));
    EXPECT_EQ(ReadFile(Path("log.txt")), expected);

    WriteFile("log.txt.txt", "an older log that is longer than the new one, to be replaced\r\n");
    SaveThroughDialog(Path("log.txt"));
    EXPECT_EQ(ReadFile(Path("log.txt.txt")), expected);
    EXPECT_EQ(ReadFile(Path("log.txt")), expected) << "log.txt was touched";

    EXPECT_TRUE(Dialogs.Boxes.empty());
    ASSERT_EQ(Dialogs.Prompts.size(), 3u);
    EXPECT_EQ(Dialogs.Prompts[1].Filter,
              "*.txt (*.txt);;MD5 checksum list (*.md5) (*.md5);;SHA-256 checksum list (*.sha256) "
              "(*.sha256)");
    // The dialog offers the name as it was chosen, without the ".txt" the save added.
    EXPECT_EQ(Dialogs.Prompts[2].InitialName, Path("log"));

    SaveThroughDialog(std::nullopt);
    EXPECT_FALSE(QFile::exists(Path("log.txt.txt.txt")));
}

// Save Log meets the file writer's cases as the user who runs Sumstone; a failure shows the
// failure box naming the file.
TEST_F(HashWindowTest, SaveLogWritesOnlyWhatTheUserMayWrite) {
    Form->Memo1->setPlainText("new\nbytes");
    RunFileWriterCases({[this](const std::string& target) {
                            // The save adds ".txt" to the chosen name.
                            const std::string chosen = target.substr(0, target.size() - 4);
                            Dialogs.SetNextFileName(QString::fromStdString(chosen));
                            // A click that processes no events: this runs in a forked child,
                            // where a repaint would wait for Qt's painting threads, which
                            // stayed in the parent.
                            Form->savelog->click();
                            if (Dialogs.Boxes.empty()) return TWriteOutcome{true, {}};
                            return TWriteOutcome{false, Dialogs.Boxes[0].Text.toStdString()};
                        },
                        "new\r\nbytes", true});
}

TEST_F(HashWindowTest, SavedLogsHoldTheLogsTextInCrLfLines) {
    const QString abc = WriteFile("abc", "abc");
    const QString empty = WriteFile("empty", "");

    SaveThroughDialog(Path("empty log"));
    EXPECT_EQ(ReadFile(Path("empty log.txt")), QByteArray());
    ASSERT_TRUE(QFile::exists(Path("empty log.txt")));

    OpenThroughDialog(abc);
    OpenThroughDialog(empty);
    SaveThroughDialog(Path("two"));
    const QByteArray two = ReadFile(Path("two.txt"));
    EXPECT_EQ(two, ((Entry(abc, DigestOfAbc) + Entry(empty, DigestOfEmpty)).join("\r\n") + "\r\n")
                       .toLocal8Bit());
    EXPECT_EQ(two.count("\r\n"), 6);
    EXPECT_EQ(two.count('\n'), 6);
}

TEST_F(HashWindowTest, TextTypedIntoTheLogIsKeptAndEntriesStillStartOnANewLine) {
    const QString abc = WriteFile("abc", "abc");
    const QString empty = WriteFile("empty", "");
    OpenThroughDialog(abc);

    // The user removes the final break and writes a note after the separator.
    Form->Memo1->setFocus();
    Form->Memo1->moveCursor(QTextCursor::End);
    QTest::keyClick(Form->Memo1, Qt::Key_Backspace);
    QTest::keyClicks(Form->Memo1, " checked by me, ");
    Form->Memo1->insertPlainText(QString::fromUtf8("\xC3\xA9t\xC3\xA9"));  // as pasted
    OpenThroughDialog(empty);
    SaveThroughDialog(Path("edited"));

    const QStringList lines = Entry(abc, DigestOfAbc) + Entry(empty, DigestOfEmpty);
    QString expected = lines.join("\r\n");
    expected.replace(
        Separator + "\r\nChecked",
        Separator + " checked by me, " + QString::fromUtf8("\xC3\xA9t\xC3\xA9") + "\r\nChecked");
    EXPECT_EQ(ReadFile(Path("edited.txt")), expected.toLocal8Bit());
}

TEST_F(HashWindowTest, ClearingEmptiesTheLogAndKeepsTheDigest) {
    const QString abc = WriteFile("abc", "abc");
    OpenThroughDialog(abc);
    QTest::mouseClick(Form->clearlog, Qt::LeftButton);

    EXPECT_TRUE(Form->Memo1->toPlainText().isEmpty());
    EXPECT_EQ(Form->Edit1->text(), DigestOfAbc);

    OpenThroughDialog(abc);
    EXPECT_EQ(Log(), Entry(abc, DigestOfAbc) << "");
}

// Keeps the process's file size limit low for its life, so that writing more bytes fails as a
// full disk would; as root no permission can make a write fail.
class TFileSizeLimit {
  public:
    explicit TFileSizeLimit(rlim_t bytes) {
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &FOld);
        rlimit low = FOld;
        low.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &low);
    }
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }

  private:
    rlimit FOld{};
    void (*FOldHandler)(int);
};

TEST_F(HashWindowTest, AFailedSaveShowsWhyAndLeavesTheOldFileAndNoPartialFile) {
    const QString abc = WriteFile("abc", "abc");
    OpenThroughDialog(abc);
    const QString logBefore = Form->Memo1->toPlainText();
    const QByteArray old = "the old log\r\n";
    const QString target = WriteFile("log.txt", old);

    {
        TFileSizeLimit limit(16);
        SaveThroughDialog(Path("log"));
    }
    ASSERT_EQ(Dialogs.Boxes.size(), 1u);
    EXPECT_EQ(Dialogs.Boxes[0].Kind, TRecordedBox::Failure);
    EXPECT_TRUE(Dialogs.Boxes[0].Text.contains('"' + target + '"'))
        << Dialogs.Boxes[0].Text.toStdString();
    EXPECT_TRUE(
        Dialogs.Boxes[0].Text.endsWith(QString::fromStdString(SystemErrorText(EFBIG)) + "."))
        << Dialogs.Boxes[0].Text.toStdString();
    EXPECT_EQ(ReadFile(target), old);

    SaveThroughDialog(Path("missing folder/log"));
    ASSERT_EQ(Dialogs.Boxes.size(), 2u);
    EXPECT_EQ(Dialogs.Boxes[1].Kind, TRecordedBox::Failure);
    EXPECT_TRUE(Dialogs.Boxes[1].Text.contains('"' + Path("missing folder/log.txt") + '"'))
        << Dialogs.Boxes[1].Text.toStdString();
    EXPECT_TRUE(
        Dialogs.Boxes[1].Text.endsWith(QString::fromStdString(SystemErrorText(ENOENT)) + "."))
        << Dialogs.Boxes[1].Text.toStdString();

    EXPECT_EQ(FolderEntries(), QStringList({"abc", "log.txt"}));
    EXPECT_EQ(Form->Memo1->toPlainText(), logBefore);
}

// The updater's quit request keeps the log, the user's edits included, and the field for the
// next Sumstone, which shows them as they were: the digest there is still the window's own, no
// hash the user expects of the next file. Taken once, it never comes back after the close mark,
// which keeps nothing.
TEST_F(HashWindowTest, TheUpdatersQuitRequestKeepsTheWorkForTheNextStart) {
    TTempFolder kept("sumstone-kept");
    ASSERT_TRUE(kept.Valid());
    QGuiApplication::clipboard()->clear();
    const QColor plain = Form->Edit1->palette().color(QPalette::Base);
    Form->KeepWorkAcrossUpdates(kept.Path());
    OpenThroughDialog(WriteFile("abc.txt", "abc"));
    QTest::keyClicks(Form->Memo1, "my note");
    const QString log = Form->Memo1->toPlainText();
    ASSERT_TRUE(log.endsWith("my note"));
    RestartAfterQuitRequest(kept.Path());
    EXPECT_EQ(Form->Memo1->toPlainText(), log);
    EXPECT_EQ(Form->Edit1->text(), DigestOfAbc);
    const QString empty = WriteFile("empty.txt", "");
    OpenThroughDialog(empty);
    EXPECT_EQ(Form->Edit1->text(), DigestOfEmpty);
    EXPECT_EQ(Form->Edit1->palette().color(QPalette::Base), plain) << "checked against a digest";

    QTimer watchdog;  // should the close not end the loop, this does, by no quit request
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(0); });
    watchdog.start(5000);
    QTimer::singleShot(0, Form.get(), [this] { Form->closebuttonClick(); });
    QApplication::exec();
    EXPECT_EQ(TakeKeptWork(std::chrono::system_clock::now(), kept.Path()), std::nullopt);
}

}  // namespace
