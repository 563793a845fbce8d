// The hash window on the offscreen platform: real forms, real clicks and drop events, boxes
// recorded and dialogs answered through the scripted seam.
#include "Application.h"
#include "Exceptions.h"
#include "FailingAllocation.h"
#include "FileStream.h"
#include "FileWriterCases.h"
#include "Fonts.h"
#include "HashFile.h"
#include "ScriptedDialogs.h"
#include "TopWindows.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>

// Readable failure messages for the Qt and seam types.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
void PrintTo(const TRecordedBox& box, std::ostream* out) {
    *out << (box.Kind == TRecordedBox::Message ? "message " : "failure ");
    PrintTo(box.Caption, out);
    *out << ": ";
    PrintTo(box.Text, out);
}

namespace {

// Digests of the RFC 1321 test suite, in the window's upper-case form.
const QString DigestOfEmpty = "D41D8CD98F00B204E9800998ECF8427E";
const QString DigestOfAbc = "900150983CD24FB0D6963F7D28E17F72";
const QString DigestOfMessageDigest = "F96B697D7CB7938D525A2F31AAF161D0";

const QString Error103 = "Error #103 - Make sure you are not choosing a folder.";
const QString Error104 = "Error #104 - Could not get hash information.";
const QString Separator = "------------------------------";

TRecordedBox Message(const QString& text) { return {TRecordedBox::Message, "Sumstone", text}; }

QStringList Entry(const QString& path, const QString& digest) {
    return {"Checked the file: " + path, "MD5 hash: " + digest, Separator};
}

class HashWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        RegisterWindowFont();
        SetApplicationTitle("Sumstone");
    }

    void SetUp() override {
        ASSERT_TRUE(FFolder.isValid());
        Form = std::make_unique<TForm1>();
        ASSERT_FALSE(Form->Refused());
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }

    QString Path(const QString& name) const { return FFolder.filePath(name); }
    QString Relative(const QString& path) const {
        return QDir(FFolder.path()).relativeFilePath(path);
    }
    QStringList FolderEntries() const {
        return QDir(FFolder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QString WriteFile(const QString& name, const QByteArray& bytes) {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    QString MakeFolder(const QString& name) {
        EXPECT_TRUE(QDir().mkpath(Path(name)));
        return Path(name);
    }

    QByteArray ReadFile(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // The log as lines; a log ending in a break ends with an empty line here.
    QStringList Log() const { return Form->Memo1->toPlainText().split('\n'); }

    void OpenThroughDialog(const std::optional<QString>& answer) {
        Dialogs.SetNextFileName(answer);
        QTest::mouseClick(Form->openfile, Qt::LeftButton);
    }

    void SaveThroughDialog(const std::optional<QString>& answer) {
        Dialogs.SetNextFileName(answer);
        QTest::mouseClick(Form->savelog, Qt::LeftButton);
    }

    // Drags `paths` onto `target` and drops them there, as the shell's drag would end; returns
    // whether the drag was taken and the drop accepted as a copy, which is how the source
    // learns it was released.
    static bool Drop(QWidget* target, const QStringList& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths) urls.push_back(QUrl::fromLocalFile(path));
        data.setUrls(urls);
        const QPoint at = target->rect().center();
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
        bool taken = true;
        for (QDropEvent* event : std::initializer_list<QDropEvent*>{&enter, &move, &drop}) {
            event->ignore();
            QApplication::sendEvent(target, event);
            taken = taken && event->isAccepted() && event->dropAction() == Qt::CopyAction;
        }
        return taken;
    }

    // What the platform's own file dialog shows when a button of the window opens it: its filters
    // as the user reads them, and the names it offers once the folder has been read. The dialog is
    // then cancelled, so the button's handler goes on as after a cancel.
    struct TDialogView {
        QStringList Filters;
        QStringList Offered;  // names the user can pick, folders included
    };

    TDialogView ShownBy(QAbstractButton* button, const QString& expectedName) {
        TDialogView view;
        TDialogs* const scripted = InstallDialogs(&WindowDialogs());
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            poll.stop();
            auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
            auto* list = dialog->findChild<QListView*>("listView");
            if (types && list) {
                for (int i = 0; i < types->count(); ++i) view.Filters << types->itemText(i);
                // The folder is read in the background; wait for a name that every filter shows.
                const auto offered = [&] {
                    QStringList names;
                    const QModelIndex root = list->rootIndex();
                    for (int row = 0; row < list->model()->rowCount(root); ++row) {
                        const QModelIndex name = list->model()->index(row, 0, root);
                        if (list->model()->flags(name) & Qt::ItemIsEnabled)
                            names << name.data().toString();
                    }
                    return names;
                };
                (void)QTest::qWaitFor([&] { return offered().contains(expectedName); }, 10000);
                view.Offered = offered();
            }
            dialog->reject();
        });
        poll.start();
        QTest::mouseClick(button, Qt::LeftButton);
        InstallDialogs(scripted);
        return view;
    }

    TScriptedDialogs Dialogs;
    std::unique_ptr<TForm1> Form;

  private:
    QTemporaryDir FFolder;
};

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

TEST(AboutWindowTest, IsAFramelessWindowThatStartsHidden) {
    TForm2 form2;
    EXPECT_EQ(form2.windowTitle(), "About");
    EXPECT_EQ(form2.size(), QSize(500, 250));
    EXPECT_TRUE(form2.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form2.isWindow());
    // Nothing its making set going shows it: it waits for "?".
    QCoreApplication::processEvents();
    EXPECT_TRUE(form2.isHidden());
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
// whose name has no dot, and each filter shows only its name.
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
    EXPECT_EQ(save.Filters, QStringList{"*.txt"});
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
    } catch (const EAbort&) {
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
    const TFileStream holder(WriteFile("held", "").toStdString(), TFileMode::OpenReadDenyWrite);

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
    EXPECT_EQ(Dialogs.Prompts[1].Filter, "*.txt (*.txt)");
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

// How the digest field looks: plain, or marked green or red against an expected hash.
enum class TMarkShown { Plain, Green, Red };

void PrintTo(TMarkShown mark, std::ostream* out) {
    *out << (mark == TMarkShown::Plain ? "plain" : mark == TMarkShown::Green ? "green" : "red");
}

class ExpectedHashTest : public HashWindowTest {
  protected:
    void SetUp() override {
        HashWindowTest::SetUp();
        FPlainGround = Form->Edit1->palette().color(QPalette::Base);
        QGuiApplication::clipboard()->clear();
    }

    // Replaces the field's text as the user would, by selecting it all and typing over it.
    void TypeIntoField(const QString& text) {
        Form->Edit1->setFocus();
        Form->Edit1->selectAll();
        if (text.isEmpty())
            QTest::keyClick(Form->Edit1, Qt::Key_Backspace);
        else
            QTest::keyClicks(Form->Edit1, text);
    }

    TMarkShown Mark() const {
        const QColor ground = Form->Edit1->palette().color(QPalette::Base);
        if (ground == FPlainGround) return TMarkShown::Plain;
        return ground.green() > ground.red() ? TMarkShown::Green : TMarkShown::Red;
    }

    // Expects the field to show `digest` with `mark`, the tooltip naming `expected` for red.
    void ExpectShown(const QString& digest, TMarkShown mark, const QString& expected = {}) {
        EXPECT_EQ(Form->Edit1->text(), digest);
        EXPECT_EQ(Mark(), mark);
        const QString tooltip = mark == TMarkShown::Green ? "Matches the expected MD5 hash"
                                : mark == TMarkShown::Red
                                    ? "Does not match the expected MD5 hash " + expected
                                    : QString();
        EXPECT_EQ(Form->Edit1->toolTip(), tooltip);
    }

  private:
    QColor FPlainGround;
};

// The expected hash is what the user typed or pasted into the field, else what the clipboard
// holds, as 32 hexadecimal digits in either case with blanks around them. The log gets the
// same entry whatever the mark.
TEST_F(ExpectedHashTest, TheDigestIsMarkedAgainstTheHashTypedOrOnTheClipboard) {
    const QString abc = WriteFile("abc", "abc");
    const struct {
        const char* Name;
        QString Typed, Clipboard;
        TMarkShown Mark;
        QString Named = {};  // the expected hash that a red mark names
    } cases[] = {
        {"typed, lower case, blanks around", " 900150983cd24fb0d6963f7d28e17f72\t", "",
         TMarkShown::Green},
        {"typed, upper case, another file's", DigestOfEmpty, "", TMarkShown::Red, DigestOfEmpty},
        {"typed, one digit short", DigestOfAbc.left(31), "", TMarkShown::Plain},
        {"typed, a letter past F", DigestOfAbc.left(31) + "G", "", TMarkShown::Plain},
        {"on the clipboard with its line break", "", DigestOfAbc.toLower() + "\n",
         TMarkShown::Green},
        {"on the clipboard, another file's", "", DigestOfEmpty, TMarkShown::Red, DigestOfEmpty},
        {"on the clipboard with words around it", "", "MD5: " + DigestOfAbc, TMarkShown::Plain},
        {"typed beats the clipboard", DigestOfAbc, DigestOfEmpty, TMarkShown::Green},
        {"typed text that is no hash leaves the clipboard's", "see below", DigestOfEmpty,
         TMarkShown::Red, DigestOfEmpty},
        {"none", "", "", TMarkShown::Plain},
    };
    QStringList log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TypeIntoField(c.Typed);
        QGuiApplication::clipboard()->setText(c.Clipboard);
        OpenThroughDialog(abc);
        ExpectShown(DigestOfAbc, c.Mark, c.Named);
        log += Entry(abc, DigestOfAbc);
        EXPECT_EQ(Log(), log + QStringList{""});
    }
    EXPECT_TRUE(Dialogs.Boxes.empty());
}

// The digest that the window shows is never an expectation: not where it stands in the field,
// nor once copied from there to the clipboard. An edit or the next file clears the mark.
TEST_F(ExpectedHashTest, OwnDigestsAreNoExpectationAndAnEditOrTheNextFileClearsTheMark) {
    const QString abc = WriteFile("abc", "abc");
    const QString empty = WriteFile("empty", "");

    TypeIntoField(DigestOfAbc);
    OpenThroughDialog(abc);
    ExpectShown(DigestOfAbc, TMarkShown::Green);
    OpenThroughDialog(empty);
    ExpectShown(DigestOfEmpty, TMarkShown::Plain);

    Form->Edit1->selectAll();
    Form->Edit1->copy();
    ASSERT_EQ(QGuiApplication::clipboard()->text(), DigestOfEmpty);
    OpenThroughDialog(abc);
    ExpectShown(DigestOfAbc, TMarkShown::Plain);

    // Pasted back by the user, it is theirs.
    Form->Edit1->selectAll();
    Form->Edit1->paste();
    OpenThroughDialog(abc);
    ExpectShown(DigestOfAbc, TMarkShown::Red, DigestOfEmpty);
    QTest::keyClick(Form->Edit1, Qt::Key_End);
    QTest::keyClick(Form->Edit1, Qt::Key_X);
    ExpectShown(DigestOfAbc + "x", TMarkShown::Plain);

    EXPECT_EQ(Log(), Entry(abc, DigestOfAbc) + Entry(empty, DigestOfEmpty) +
                             Entry(abc, DigestOfAbc) + Entry(abc, DigestOfAbc)
                         << "");
}

// The hash typed before a drop holds for each of its files, though the first file's digest
// replaces it in the field; the mark is for the digest shown, and a file that fails puts back
// the digest and mark before it.
TEST_F(ExpectedHashTest, TheHashExpectedBeforeADropHoldsForAllItsFiles) {
    const QString abc = WriteFile("abc", "abc");
    const QString empty = WriteFile("empty", "");
    const QString folder = MakeFolder("folder");
    const struct {
        const char* Name;
        QStringList Files;
        QString Shown;
        TMarkShown Mark;
        std::vector<TRecordedBox> Boxes;
    } cases[] = {
        {"matching, then not", {abc, empty}, DigestOfEmpty, TMarkShown::Red, {}},
        {"not matching, then matching", {empty, abc}, DigestOfAbc, TMarkShown::Green, {}},
        {"matching, then a folder",
         {abc, folder},
         DigestOfAbc,
         TMarkShown::Green,
         {Message(Error103), Message(Error104)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Dialogs.Boxes.clear();
        TypeIntoField(DigestOfAbc.toLower());
        EXPECT_TRUE(Drop(Form.get(), c.Files));
        ExpectShown(c.Shown, c.Mark, DigestOfAbc);
        EXPECT_EQ(Dialogs.Boxes, c.Boxes);
    }
}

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
        return Drop(Form.get(), paths);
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
// without a box or an entry, skips the rest of the drop and puts back the field as it was.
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
        dropTaken = Drop(Form.get(), {abc});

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
    EXPECT_FALSE(Form->isVisible()) << "the close mark did not close the window";
}

// The updater's quit request cancels the digest silently, skips the rest of the drop and ends
// the message loop with 0. The test process has a session of its own, so only this window
// hears it.
TEST_F(LongFileTest, AQuitRequestDuringTheDigestEndsTheProgramWithZero) {
    const QString abc = WriteFile("abc", "abc");
    bool posted = false;
    QTimer::singleShot(0, [&] {
        DropWatching({LongFile, abc}, [&] {
            if (!Progress.isEmpty() && !posted) posted = PostQuit("Sumstone");
        });
        // Should the request have been lost, the loop still ends, with another code.
        QTimer::singleShot(10'000, [] { QCoreApplication::exit(99); });
    });

    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(posted);
    EXPECT_TRUE(Dialogs.Boxes.empty());
    EXPECT_TRUE(Form->Memo1->toPlainText().isEmpty());
    EXPECT_TRUE(Form->Edit1->text().isEmpty());
}

}  // namespace
