// Verifying downloads in the window: the log's bands for checked entries, the log saved as a
// checksum list that the real md5sum verifies, a checksum list checked from the command line or
// handed over, the field's word on a hash it did not understand, and the keys of Open File and
// Save Log.
#include "HashWindowFixture.h"
#include "hash/StartFiles.h"
#include "hash/SystemPath.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTextBlock>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace hashwindow;

const QString Sha256OfAbc = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";

class VerifyDownloadsTest : public HashWindowTest {
  protected:
    void SetUp() override {
        HashWindowTest::SetUp();
        QGuiApplication::clipboard()->clear();
    }

    std::string Bands() const { return BandsShown(*Form->Memo1); }

    // What `tool` (md5sum, sha256sum) says checking the list `list` in the test's folder, with
    // every line checked strictly; a failure of the test when the check does not pass.
    QByteArray Checked(const QString& tool, const QString& list) {
        QProcess check;
        check.setWorkingDirectory(Path(""));
        check.start(tool, {"--check", "--strict", list});
        EXPECT_TRUE(check.waitForFinished(30'000)) << tool.toStdString() << " never ended";
        const QByteArray said = check.readAllStandardOutput();
        EXPECT_EQ(check.exitCode(), 0) << tool.toStdString() << ": " << said.toStdString()
                                       << check.readAllStandardError().toStdString();
        return said;
    }
};

// A drop checked against a list: each checked entry's three lines get their band, a file the
// list does not name none; entries logged before keep theirs, and clearing the log clears them.
TEST_F(VerifyDownloadsTest, CheckedEntriesAreBandedInTheLog) {
    const QString a = WriteFile("a.iso", "abc");
    const QString b = WriteFile("b.iso", "abd");
    const QString c = WriteFile("c.txt", "abc");
    QGuiApplication::clipboard()->setText(Sha256OfAbc + "  a.iso\n" + Sha256OfAbc + "  b.iso\n");
    EXPECT_TRUE(Drop(Form.get(), {a, b, c}));
    EXPECT_EQ(Bands(), "GGGRRR----");
    QGuiApplication::clipboard()->clear();
    EXPECT_TRUE(Drop(Form.get(), {a}));
    EXPECT_EQ(Bands(), "GGGRRR-------");
    QTest::mouseClick(Form->clearlog, Qt::LeftButton);
    EXPECT_EQ(Bands(), "-");
}

// The verdicts come back with the work after the updater's restart: the field's ground and
// hover, and the log's bands.
TEST_F(VerifyDownloadsTest, VerdictsComeBackAfterTheUpdatersRestart) {
    TTempFolder kept("sumstone-kept");
    ASSERT_TRUE(kept.Valid());
    const QString a = WriteFile("a.iso", "abc");
    const QString b = WriteFile("b.iso", "abd");
    QGuiApplication::clipboard()->setText(Sha256OfAbc + "  a.iso\n" + Sha256OfAbc + "  b.iso\n");
    Form->KeepWorkAcrossUpdates(kept.Path());
    EXPECT_TRUE(Drop(Form.get(), {a, b}));
    const QString hover = Form->Edit1->toolTip();
    const QColor ground = Form->Edit1->palette().color(QPalette::Base);
    EXPECT_EQ(hover.simplified(),
              "1 of 2 files match the checksum list (on the clipboard); 1 "
              "does not match: b.iso");
    EXPECT_EQ(Bands(), "GGGRRR-");

    RestartAfterQuitRequest(kept.Path());
    EXPECT_EQ(Form->Edit1->toolTip(), hover);
    EXPECT_EQ(Form->Edit1->palette().color(QPalette::Base), ground);
    EXPECT_EQ(Bands(), "GGGRRR-");
}

// The second type of the save dialog writes the log's entries as md5sum writes them, ".md5"
// appended once; md5sum -c in that folder verifies them, those in a sub-folder and those with a
// blank and a backslash in their names. What the user typed is left out.
TEST_F(VerifyDownloadsTest, TheLogSavedAsAChecksumListVerifiesWithMd5sum) {
    MakeFolder("sub");
    const QString names[] = {"with blank.iso", "back\\slash", "sub/deeper.bin"};
    QStringList files;
    for (const QString& name : names) files << WriteFile(name, "abc");
    EXPECT_TRUE(Drop(Form.get(), files));
    Form->Memo1->appendPlainText("my own notes");
    Dialogs.SetNextFileName(Path("sums"), 1);
    QTest::mouseClick(Form->savelog, Qt::LeftButton);
    Dialogs.SetNextFileName(Path("again.md5"), 1);
    QTest::mouseClick(Form->savelog, Qt::LeftButton);

    const QByteArray digest = "900150983cd24fb0d6963f7d28e17f72";
    EXPECT_EQ(ReadFile(Path("sums.md5")), digest + "  with blank.iso\n\\" + digest +
                                              "  back\\\\slash\n" + digest + "  sub/deeper.bin\n");
    EXPECT_EQ(ReadFile(Path("again.md5")), ReadFile(Path("sums.md5")));
    EXPECT_FALSE(QFile::exists(Path("sums.txt")));
    EXPECT_TRUE(Dialogs.Boxes.empty());
    EXPECT_EQ(Checked("md5sum", "sums.md5"),
              "with blank.iso: OK\nback\\slash: OK\nsub/deeper.bin: OK\n");
}

// The platform's own save dialog, its type chosen in it with the keys: the plain log gets ".txt"
// every time, each checksum list its suffix unless the typed name has it, and nothing else is
// written.
TEST_F(VerifyDownloadsTest, TheRealSaveDialogSavesTheTypeChosenInIt) {
    const QString abc = WriteFile("abc", "abc");
    EXPECT_TRUE(Drop(Form.get(), {abc}));
    const QByteArray log = Form->Memo1->toPlainText().replace('\n', "\r\n").toUtf8();
    const QByteArray md5List = "900150983cd24fb0d6963f7d28e17f72  abc\n";
    const QByteArray sha256List = Sha256OfAbc.toLower().toLatin1() + "  abc\n";
    // The dialog opens in the test's folder, not in one that an earlier test left and removed.
    Form->SaveDialog1.InitialName = Path("log");
    const struct {
        int Type;
        QString Typed;
        QString Written;
        QByteArray Bytes;
    } cases[] = {
        {0, "log", "log.txt", log},           {0, "log.txt", "log.txt.txt", log},
        {1, "sums", "sums.md5", md5List},     {1, "again.md5", "again.md5", md5List},
        {2, "pub", "pub.sha256", sha256List}, {2, "release.sha256", "release.sha256", sha256List},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed.toStdString());
        const QStringList before = FolderEntries();
        SaveThroughRealDialog(c.Type, c.Typed);
        WaitForDigests();  // the SHA-256 list's files are read again first
        EXPECT_EQ(ReadFile(Path(c.Written)), c.Bytes);
        QStringList added = FolderEntries();
        for (const QString& name : before) added.removeOne(name);
        EXPECT_EQ(added, QStringList{c.Written});
    }
    EXPECT_TRUE(Dialogs.Boxes.empty());
}

// The third type reads the logged files again and writes their SHA-256 digests as sha256sum
// writes them, names as the MD5 list gives them; sha256sum -c in that folder verifies them. A
// file changed since it was logged is left out, and one box names it; Escape stops it.
TEST_F(VerifyDownloadsTest, TheLogSavedAsASha256ListVerifiesWithSha256sum) {
    MakeFolder("sub");
    const QString names[] = {"with blank.iso", "back\\slash", "sub/deeper.bin", "changed.bin"};
    QStringList files;
    for (const QString& name : names) files << WriteFile(name, "abc");
    EXPECT_TRUE(Drop(Form.get(), files));
    WriteFile("changed.bin", "abd");
    Dialogs.SetNextFileName(Path("sums"), 2);
    QTest::mouseClick(Form->savelog, Qt::LeftButton);
    EXPECT_TRUE(Form->Digesting()) << "the files are read again beside the window";
    WaitForDigests();

    const QByteArray digest = Sha256OfAbc.toLower().toLatin1();
    EXPECT_EQ(ReadFile(Path("sums.sha256")), digest + "  with blank.iso\n\\" + digest +
                                                 "  back\\\\slash\n" + digest +
                                                 "  sub/deeper.bin\n");
    EXPECT_EQ(Dialogs.Boxes, std::vector{Message("3 of 4 files are listed in sums.sha256; 1 "
                                                 "changed since it was logged: changed.bin")});
    EXPECT_EQ(Form->Edit1->text(), DigestOfAbc);
    EXPECT_EQ(Log().size(), 13);
    EXPECT_EQ(Checked("sha256sum", "sums.sha256"),
              "with blank.iso: OK\nback\\slash: OK\nsub/deeper.bin: OK\n");

    // Escape while the files are read again, as for a drop: nothing is written.
    TDigestSession::TOptions hold;
    hold.Hold = [](size_t, std::stop_token stop) {
        while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    Form->SetDigestOptions(hold);
    Dialogs.SetNextFileName(Path("stopped"), 2);
    QTest::mouseClick(Form->savelog, Qt::LeftButton);
    QTest::keyClick(Form->Memo1, Qt::Key_Escape);
    WaitForDigests();
    EXPECT_FALSE(QFile::exists(Path("stopped.sha256")));
    EXPECT_EQ(Dialogs.Boxes.size(), 1u);
}

// A file whose name holds a byte that is no UTF-8 (named by a list, as the system has it) shows
// in the log as best the log can; the checksum list saved from the log still names it as it is.
TEST_F(VerifyDownloadsTest, AChecksumListNamesAFileWhoseNameTheLogCannotShow) {
    const std::string folder = SystemPath(Path(""));
    WriteBytes(folder + "/\xff\xfe.bin", "abc");
    WriteBytes(folder + "/list.md5", "900150983cd24fb0d6963f7d28e17f72  \xff\xfe.bin\n");
    Form->HashWhenFree({CheckListsMark, SystemPath(Path("list.md5"))});
    WaitForDigests();
    EXPECT_EQ(Log().size(), 4);
    Dialogs.SetNextFileName(Path("sums"), 1);
    QTest::mouseClick(Form->savelog, Qt::LeftButton);
    EXPECT_EQ(ReadBytes(folder + "/sums.md5"), "900150983cd24fb0d6963f7d28e17f72  \xff\xfe.bin\n");
    Checked("md5sum", "sums.md5");
    EXPECT_TRUE(Dialogs.Boxes.empty());
}

// Lists handed over with the mark ("Sumstone --check"), from a sub-folder: each file it names is
// hashed from the list's folder, a missing one counts without a box of its own, and one box sums
// the list up.
TEST_F(VerifyDownloadsTest, AListHandedOverIsChecked) {
    MakeFolder("dl/sub");
    const QString good = WriteFile("dl/sub/good file.iso", "abc");
    const QString bad = WriteFile("dl/sub/bad.iso", "abd");
    const QString slash = WriteFile("dl/sub/back\\slash", "abc");
    WriteFile("dl/SHA256SUMS",
              (Sha256OfAbc + "  sub/good file.iso\n" + Sha256OfAbc + "  sub/bad.iso\n" +
               Sha256OfAbc + "  sub/missing.iso\n\\" + Sha256OfAbc + "  sub/back\\\\slash\n")
                  .toUtf8());
    Form->HashWhenFree(StartFiles({"Sumstone", "--check", "dl/SHA256SUMS"}, SystemPath(Path(""))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Dialogs.Boxes.empty(); }, 120'000));
    WaitForDigests();
    EXPECT_EQ(Log(), Entry(good, DigestOfAbc) + Entry(bad, "4911E516E5AA21D327512E0C8B197616") +
                         Entry(slash, DigestOfAbc) + QStringList{""});
    // The summary takes the warning icon.
    const TRecordedBox summary{TRecordedBox::Warning, "Sumstone",
                               "2 of 4 files match SHA256SUMS; 1 does not match: sub/bad.iso; 1 "
                               "is missing: sub/missing.iso"};
    EXPECT_EQ(Dialogs.Boxes, std::vector<TRecordedBox>{summary});
}

// What the user typed into the field that looks like a hash and is none: the hover says why.
TEST_F(VerifyDownloadsTest, TheFieldSaysWhatItDidNotUnderstand) {
    const struct {
        QString Typed;
        QString Hover;
    } cases[] = {
        {"SHA-256: " + Sha256OfAbc.left(63),
         "Not understood: a SHA-256 hash has 64 hexadecimal digits, this one 63"},
        {Sha256OfAbc.left(50),
         "Not understood: 50 hexadecimal digits are no hash that Sumstone knows (MD5 has 32, "
         "SHA-1 40, SHA-256 64, SHA-512 128)"},
        {"SHA-256: " + Sha256OfAbc, ""},
        {"a note", ""},
    };
    for (const auto& c : cases) {
        Form->Edit1->setFocus();
        Form->Edit1->selectAll();
        QTest::keyClicks(Form->Edit1, c.Typed);
        EXPECT_EQ(Form->Edit1->toolTip().remove('\n'), c.Hover) << c.Typed.toStdString();
    }
    // A labelled hash typed into the field is expected of the next file.
    const QString abc = WriteFile("abc", "abc");
    Form->Edit1->selectAll();
    QTest::keyClicks(Form->Edit1, "sha256sum = " + Sha256OfAbc.toLower());
    OpenThroughDialog(abc);
    EXPECT_EQ(Form->Edit1->toolTip().remove('\n'), "Matches the expected SHA-256 hash (typed)");
}

// Ctrl+O opens a file as Open File does and Ctrl+S saves as Save Log does; while files are
// hashed both are refused, as the buttons are.
TEST_F(VerifyDownloadsTest, CtrlOAndCtrlSOpenAndSave) {
    const QString abc = WriteFile("abc", "abc");
    Dialogs.SetNextFileName(abc);
    QTest::keyClick(Form.get(), Qt::Key_O, Qt::ControlModifier);
    WaitForDigests();
    EXPECT_EQ(Log(), Entry(abc, DigestOfAbc) + QStringList{""});
    Dialogs.SetNextFileName(Path("log"));
    QTest::keyClick(Form.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(ReadFile(Path("log.txt")), Form->Memo1->toPlainText().replace('\n', "\r\n").toUtf8());
    EXPECT_EQ(Dialogs.Prompts.size(), 2u);

    // Held while hashed: the keys open no dialog.
    std::atomic<bool> release{false};
    HoldFilesUntil(release);
    ASSERT_TRUE(Form->HashDroppedFiles(ShellPaths({abc})));
    QTest::keyClick(Form->Memo1, Qt::Key_O, Qt::ControlModifier);
    QTest::keyClick(Form->Memo1, Qt::Key_S, Qt::ControlModifier);
    release = true;
    WaitForDigests();
    EXPECT_EQ(Dialogs.Prompts.size(), 2u);
}

}  // namespace
