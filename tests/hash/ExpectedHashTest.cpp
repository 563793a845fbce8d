// The digest field marked against the hash the user expects.
#include "HashWindowFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

namespace {

using namespace hashwindow;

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

}  // namespace
