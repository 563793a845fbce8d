// The digest field marked against the hash the user expects.
#include "HashWindowFixture.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolTip>

namespace {

using namespace hashwindow;

// Where the hover says the expected hash came from.
const QString Typed = " (typed)";
const QString OnTheClipboard = " (on the clipboard)";

// Digests of "abc" (FIPS 180-2), upper case.
const QString Sha1OfAbc = "A9993E364706816ABA3E25717850C26C9CD0D89D";
const QString Sha256OfAbc = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
// MD5 and SHA-256 of "abd": a download of "abc" with its last byte damaged.
const QString DigestOfAbd = "4911E516E5AA21D327512E0C8B197616";
const QString Sha256OfAbd = "A52D159F262B2C6DDB724A61840BEFC36EB30C88877A4030B65CBE86298449C9";
const QString Sha512OfAbc =
    "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A3FE"
    "EBBD454D4423643CE80E2A9AC94FA54CA49F";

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

    // Expects the field to show `digest` with `mark` and the hover text `tip` (wrapped onto lines
    // as it may be).
    void ExpectShown(const QString& digest, TMarkShown mark, const QString& tip) {
        EXPECT_EQ(Form->Edit1->text(), digest);
        EXPECT_EQ(Mark(), mark);
        EXPECT_EQ(Form->Edit1->toolTip().remove('\n'), tip);
    }
    // The same for a mark against the MD5 hash `expected` given as `from` says, with the tip
    // that `mark` gives.
    void ExpectMd5Shown(const QString& digest, TMarkShown mark, const QString& expected,
                        const QString& from) {
        ExpectShown(digest, mark,
                    mark == TMarkShown::Green ? "Matches the expected MD5 hash" + from
                    : mark == TMarkShown::Red
                        ? "Does not match the expected MD5 hash" + from + ": " + expected +
                              "; this file's MD5 hash: " + digest
                        : QString());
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
        QString From;        // where the hover says the hash came from
        QString Named = {};  // the expected hash that a red mark names
    } cases[] = {
        {"typed, lower case, blanks around", " 900150983cd24fb0d6963f7d28e17f72\t", "",
         TMarkShown::Green, Typed},
        {"typed, upper case, another file's", DigestOfEmpty, "", TMarkShown::Red, Typed,
         DigestOfEmpty},
        {"typed, one digit short", DigestOfAbc.left(31), "", TMarkShown::Plain, ""},
        {"typed, a letter past F", DigestOfAbc.left(31) + "G", "", TMarkShown::Plain, ""},
        {"on the clipboard with its line break", "", DigestOfAbc.toLower() + "\n",
         TMarkShown::Green, OnTheClipboard},
        {"on the clipboard, another file's", "", DigestOfEmpty, TMarkShown::Red, OnTheClipboard,
         DigestOfEmpty},
        {"on the clipboard with words around it", "", "The MD5 is " + DigestOfAbc,
         TMarkShown::Plain, ""},
        {"on the clipboard, labelled", "", "MD5: " + DigestOfAbc.toLower(), TMarkShown::Green,
         OnTheClipboard},
        {"typed beats the clipboard", DigestOfAbc, DigestOfEmpty, TMarkShown::Green, Typed},
        {"typed text that is no hash leaves the clipboard's", "see below", DigestOfEmpty,
         TMarkShown::Red, OnTheClipboard, DigestOfEmpty},
        {"none", "", "", TMarkShown::Plain, ""},
    };
    QStringList log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TypeIntoField(c.Typed);
        QGuiApplication::clipboard()->setText(c.Clipboard);
        OpenThroughDialog(abc);
        ExpectMd5Shown(DigestOfAbc, c.Mark, c.Named, c.From);
        log += Entry(abc, DigestOfAbc);
        EXPECT_EQ(Log(), log + QStringList{""});
    }
    EXPECT_TRUE(Dialogs.Boxes.empty());
}

// The digest that the window shows is never an expectation: not where it stands in the field,
// nor once copied from there to the clipboard, while it stays there. An edit or the next file
// clears the mark.
TEST_F(ExpectedHashTest, OwnDigestsAreNoExpectationAndAnEditOrTheNextFileClearsTheMark) {
    const QString abc = WriteFile("abc", "abc");
    const QString empty = WriteFile("empty", "");

    TypeIntoField(DigestOfAbc);
    OpenThroughDialog(abc);
    ExpectMd5Shown(DigestOfAbc, TMarkShown::Green, "", Typed);
    OpenThroughDialog(empty);
    ExpectShown(DigestOfEmpty, TMarkShown::Plain, "");

    Form->Edit1->selectAll();
    Form->Edit1->copy();
    ASSERT_EQ(QGuiApplication::clipboard()->text(), DigestOfEmpty);
    OpenThroughDialog(abc);
    ExpectShown(DigestOfAbc, TMarkShown::Plain, "");

    // Pasted back by the user, it is theirs.
    Form->Edit1->selectAll();
    Form->Edit1->paste();
    OpenThroughDialog(abc);
    ExpectMd5Shown(DigestOfAbc, TMarkShown::Red, DigestOfEmpty, Typed);
    QTest::keyClick(Form->Edit1, Qt::Key_End);
    QTest::keyClick(Form->Edit1, Qt::Key_X);
    ExpectShown(DigestOfAbc + "x", TMarkShown::Plain, "");

    EXPECT_EQ(Log(), Entry(abc, DigestOfAbc) + Entry(empty, DigestOfEmpty) +
                             Entry(abc, DigestOfAbc) + Entry(abc, DigestOfAbc)
                         << "");
}

// The hash typed before a drop holds for each of its files, though the first file's digest
// replaces it in the field; the mark is the drop's verdict, red once any file did not match, and
// the hover sums the drop up. A file that fails puts back the digest and mark before it.
TEST_F(ExpectedHashTest, TheHashExpectedBeforeADropHoldsForAllItsFiles) {
    const QString abc = WriteFile("abc", "abc");
    const QString empty = WriteFile("empty", "");
    const QString folder = MakeFolder("folder");
    const struct {
        const char* Name;
        QStringList Files;
        QString Shown;
        TMarkShown Mark;
        QString Tip;
        std::vector<TRecordedBox> Boxes;
    } cases[] = {
        {"matching, then not",
         {abc, empty},
         DigestOfEmpty,
         TMarkShown::Red,
         "1 of 2 files match the expected MD5 hash (typed); 1 does not match: empty",
         {}},
        {"not matching, then matching",
         {empty, abc},
         DigestOfAbc,
         TMarkShown::Red,
         "1 of 2 files match the expected MD5 hash (typed); 1 does not match: empty",
         {}},
        {"matching, then a folder",
         {abc, folder},
         DigestOfAbc,
         TMarkShown::Green,
         "Matches the expected MD5 hash (typed)",
         {Message(Error103), Message(Error104)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Dialogs.Boxes.clear();
        TypeIntoField(DigestOfAbc.toLower());
        EXPECT_TRUE(Drop(Form.get(), c.Files));
        ExpectShown(c.Shown, c.Mark, c.Tip);
        EXPECT_EQ(Dialogs.Boxes, c.Boxes);
    }
}

// A published SHA hash is checked in its own algorithm; the field still shows the MD5 and the
// log is the same. Any hover text stays within the window's width, even one that names a
// 128-digit hash.
TEST_F(ExpectedHashTest, AShaHashIsCheckedInItsAlgorithmAndItsHoverTextWraps) {
    const QString abc = WriteFile("abc", "abc");
    const QString wrong = "0" + Sha512OfAbc.mid(1);
    const struct {
        QString Clipboard;
        TMarkShown Mark;
        QString Tip;
    } cases[] = {
        {Sha1OfAbc.toLower(), TMarkShown::Green,
         "Matches the expected SHA-1 hash (on the clipboard)"},
        {" " + Sha256OfAbc + "\r\n", TMarkShown::Green,
         "Matches the expected SHA-256 hash (on the clipboard)"},
        {Sha512OfAbc, TMarkShown::Green, "Matches the expected SHA-512 hash (on the clipboard)"},
        {Sha256OfAbc.left(63) + "0", TMarkShown::Red,
         "Does not match the expected SHA-256 hash (on the clipboard): " + Sha256OfAbc.left(63) +
             "0; this file's SHA-256 hash: " + Sha256OfAbc},
        {wrong.toLower(), TMarkShown::Red,
         "Does not match the expected SHA-512 hash (on the clipboard): " + wrong +
             "; this file's SHA-512 hash: " + Sha512OfAbc},
    };
    QStringList log;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Tip.toStdString());
        QGuiApplication::clipboard()->setText(c.Clipboard);
        OpenThroughDialog(abc);
        ExpectShown(DigestOfAbc, c.Mark, c.Tip);
        log += Entry(abc, DigestOfAbc);
        EXPECT_EQ(Log(), log + QStringList{""});
        const QStringList lines = Form->Edit1->toolTip().split('\n');
        for (const QString& line : lines)
            EXPECT_LT(QFontMetrics(QToolTip::font()).horizontalAdvance(line.trimmed()),
                      Form->width())
                << line.toStdString();
        if (c.Mark == TMarkShown::Red) {
            EXPECT_GT(lines.size(), 1);
        }
    }
}

// A published hash left on the clipboard counts every time: after a green check, a corrupt copy
// of the same download turns red. Only a digest copied out of the field is ignored, and only
// while the clipboard holds that copy: copied again from elsewhere, the same digits count.
TEST_F(ExpectedHashTest, APublishedHashOnTheClipboardCountsUntilReplacedByACopyOfTheField) {
    const QString download = WriteFile("abc", "abc");
    const QString corrupt = WriteFile("corrupt", "abd");
    QGuiApplication::clipboard()->setText(DigestOfAbc.toLower());
    OpenThroughDialog(download);
    ExpectMd5Shown(DigestOfAbc, TMarkShown::Green, DigestOfAbc, OnTheClipboard);
    OpenThroughDialog(corrupt);
    ExpectMd5Shown(DigestOfAbd, TMarkShown::Red, DigestOfAbc, OnTheClipboard);

    // The field's digest copied out of it: no expectation while it stays on the clipboard.
    OpenThroughDialog(download);
    Form->Edit1->setFocus();
    Form->Edit1->selectAll();
    Form->Edit1->copy();
    OpenThroughDialog(corrupt);
    ExpectShown(DigestOfAbd, TMarkShown::Plain, "");
    // The same digits copied from a page count again.
    Form->Edit1->deselect();
    QGuiApplication::clipboard()->setText(DigestOfAbc);
    OpenThroughDialog(corrupt);
    ExpectMd5Shown(DigestOfAbd, TMarkShown::Red, DigestOfAbc, OnTheClipboard);
}

// A checksum list on the clipboard checks each file against the line that names it; the field's
// colour is the drop's verdict, and after a drop the hover text sums the drop up. A name listed
// twice with different hashes is a mismatch that says why; a file not listed gets no colour.
TEST_F(ExpectedHashTest, AChecksumListChecksEachFileByNameAndSumsUpADrop) {
    const QString a = WriteFile("a.iso", "abc");
    const QString b = WriteFile("b.iso", "abd");  // corrupt
    const QString c = WriteFile("c.txt", "abc");  // not listed
    const QString d = WriteFile("d.iso", "abc");
    const QString twice = WriteFile("twice.iso", "abc");
    const QString list = "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\n" +
                         Sha256OfAbc.toLower() + "  a.iso\n" + Sha256OfAbc + " *b.iso\n" +
                         "SHA256 (d.iso) = " + Sha256OfAbc + "\n" + Sha256OfAbc + "  twice.iso\n" +
                         Sha256OfAbc.left(63) + "0  ./twice.iso\n";
    QGuiApplication::clipboard()->setText(list);

    EXPECT_TRUE(Drop(Form.get(), {a, b, c, d}));
    ExpectShown(DigestOfAbc, TMarkShown::Red,
                "2 of 4 files match the checksum list (on the clipboard); 1 does not match: b.iso; "
                "1 is not listed: "
                "c.txt");
    EXPECT_EQ(Log(), Entry(a, DigestOfAbc) + Entry(b, DigestOfAbd) + Entry(c, DigestOfAbc) +
                         Entry(d, DigestOfAbc) + QStringList{""});

    EXPECT_TRUE(Drop(Form.get(), {b}));
    ExpectShown(DigestOfAbd, TMarkShown::Red,
                "Does not match the SHA-256 hash listed for b.iso (on the clipboard): " +
                    Sha256OfAbc + "; this file's SHA-256 hash: " + Sha256OfAbd);
    OpenThroughDialog(c);
    ExpectShown(DigestOfAbc, TMarkShown::Plain,
                "The checksum list (on the clipboard) does not name c.txt");
    OpenThroughDialog(twice);
    ExpectShown(DigestOfAbc, TMarkShown::Red,
                "Does not match: twice.iso is listed with two different SHA-256 hashes (on the "
                "clipboard); this "
                "file's SHA-256 hash: " +
                    Sha256OfAbc);
    EXPECT_TRUE(Drop(Form.get(), {twice, a}));
    ExpectShown(DigestOfAbc, TMarkShown::Red,
                "1 of 2 files match the checksum list (on the clipboard); 1 does not match: "
                "twice.iso (listed with "
                "two different SHA-256 hashes)");
    EXPECT_TRUE(Dialogs.Boxes.empty());
}

// The log, and so a saved log, is the same byte for byte whatever was expected of the files.
TEST_F(ExpectedHashTest, TheSavedLogIsTheSameWithAndWithoutAnExpectation) {
    const QString a = WriteFile("a.iso", "abc");
    const QString b = WriteFile("b.iso", "abd");
    const QString expectations[] = {
        "",
        Sha256OfAbc,
        DigestOfAbc,
        Sha256OfAbc + "  a.iso\n" + Sha256OfAbc + "  b.iso\n",
    };
    QByteArray first;
    for (const QString& expected : expectations) {
        SCOPED_TRACE(expected.toStdString());
        QTest::mouseClick(Form->clearlog, Qt::LeftButton);
        QGuiApplication::clipboard()->setText(expected);
        EXPECT_TRUE(Drop(Form.get(), {a, b}));
        OpenThroughDialog(a);
        SaveThroughDialog(Path("log"));
        const QByteArray saved = ReadFile(Path("log.txt"));
        EXPECT_EQ(saved.count("\r\n"), 9);
        if (first.isEmpty()) first = saved;
        EXPECT_EQ(saved, first);
    }
}

// The log's bands: painted on the lines marked, every row of a line that wraps, moved along by a
// line typed between entries, gone with the log's text; the text holds nothing of them.
// What the marks give to be kept keeps each entry apart, also two of one colour side by side, so
// that each gets its shape in the margin again.
TEST(LogMarksTest, MarkedKeepsEachEntryApart) {
    TLogMemo log(nullptr);
    TLogMarks marks(&log);
    using TColour = TLogMarks::TColour;
    log.setPlainText("a\nb\nc\nd\ne\nf\ng\nh\ni\n");
    marks.Mark({{0, 3, TColour::Match}, {3, 3, TColour::Match}, {6, 3, TColour::Mismatch}});
    std::vector<std::string> kept;
    for (const TLogMarks::TLines& lines : marks.Marked())
        kept.push_back(std::to_string(lines.First) + "+" + std::to_string(lines.Count) +
                       "GR"[lines.Colour == TColour::Mismatch]);
    EXPECT_EQ(kept, (std::vector<std::string>{"0+3G", "3+3G", "6+3R"}));
}

TEST(LogMarksTest, BandsLieOnTheirLinesAndLeaveTheTextAlone) {
    TLogMemo log(nullptr);
    log.resize(320, 233);
    log.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    TLogMarks marks(&log);
    using TColour = TLogMarks::TColour;
    const QString longLine = QString(60, 'x') + " " + QString(60, 'y');
    const QString text = "a\nb\nc\nd\n" + longLine + "\nf\n";
    log.setPlainText(text);
    marks.Mark({{0, 3, TColour::Match}, {3, 3, TColour::Mismatch}});
    auto colours = [&] {
        std::string shown;
        for (int line = 0; line < log.document()->blockCount(); ++line)
            shown += "-GR"[static_cast<int>(marks.Colour(line))];
        return shown;
    };
    EXPECT_EQ(colours(), "GGGRRR-");
    EXPECT_EQ(BandsShown(log), "GGGRRR-");
    // The long line's second row: its band too.
    const QTextBlock wrapped = log.document()->findBlockByNumber(4);
    ASSERT_GT(wrapped.layout()->lineCount(), 1);
    const QImage shown = log.viewport()->grab().toImage();
    const QRect firstRow = log.cursorRect(QTextCursor(wrapped));
    const QColor rowGround = shown.pixelColor(shown.width() - 8, firstRow.bottom() + 2);
    EXPECT_GT(rowGround.red(), rowGround.green());
    EXPECT_EQ(log.toPlainText(), text);

    QTextCursor cursor(log.document()->findBlockByNumber(2));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText("\ntyped");
    EXPECT_EQ(colours(), "GGG-RRR-");
    EXPECT_EQ(BandsShown(log), "GGG-RRR-");
    log.clear();
    EXPECT_EQ(colours(), "-");
    EXPECT_EQ(BandsShown(log), "-");
}

}  // namespace
