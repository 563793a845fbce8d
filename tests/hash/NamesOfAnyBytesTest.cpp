// Names that are no UTF-8 reach their files from every door of the window: a drop, the command
// line, a hand-over from another start and the open dialog. The log shows such a name as best it
// can, and a checksum list saved from the log names it byte for byte.
#include "HashWindowFixture.h"
#include "hash/StartFiles.h"
#include "hash/SystemPath.h"
#include "platform/TopWindows.h"
#include "support/FileBytes.h"

#include <QLineEdit>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

namespace {

using namespace hashwindow;

class NamesOfAnyBytesTest : public HashWindowTest {};

// A name as Latin-1 writes it, whose two first bytes are no UTF-8.
const std::string Latin1Name = "\xFF\xFE latin1 bad.txt";

TEST_F(NamesOfAnyBytesTest, EveryDoorHashesANameThatIsNoUtf8) {
    const std::string folder = SystemPath(Path(""));
    const std::string path = folder + "/" + Latin1Name;
    WriteBytes(path, "abc");
    // How the log, the dialog and every other text of the window show it.
    const QString shown = FromSystem(path);
    ASSERT_TRUE(shown.contains(QChar::ReplacementCharacter));
    const struct {
        const char* Door;
        std::function<void()> Give;
    } doors[] = {
        {"drop", [&] { EXPECT_TRUE(SendFileDrop(Form.get(), std::vector<std::string>{path})); }},
        {"command line",
         [&] {
             Form->HashWhenFree(StartFiles({"Sumstone", Latin1Name}, folder));
         }},
        {"another start's hand-over",
         [&] {
             std::future<bool> posted =
                 std::async(std::launch::async, [&] { return PostFiles("Sumstone", {path}); });
             EXPECT_TRUE(QTest::qWaitFor(
                 [&] {
                     return posted.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
                 },
                 20'000));
             EXPECT_TRUE(posted.get());
         }},
        {"open dialog",
         [&] {
             Dialogs.SetNextFileName(shown);
             QTest::mouseClick(Form->openfile, Qt::LeftButton);
         }},
    };
    for (const auto& door : doors) {
        SCOPED_TRACE(door.Door);
        Form->clearlogClick();
        Form->Edit1->clear();
        door.Give();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !Form->Digesting() && Log() == (Entry(shown, DigestOfAbc) << ""); },
            120'000))
            << Log().join('|').toStdString();
        EXPECT_EQ(Form->Edit1->text(), DigestOfAbc);
        EXPECT_TRUE(Dialogs.Boxes.empty());

        Dialogs.SetNextFileName(Path("sums"), 1);
        QTest::mouseClick(Form->savelog, Qt::LeftButton);
        EXPECT_EQ(ReadBytes(folder + "/sums.md5"),
                  "900150983cd24fb0d6963f7d28e17f72  " + Latin1Name + "\n");
        std::filesystem::remove(folder + "/sums.md5");
    }
}

// A name typed into a dialog as the log shows it, U+FFFD for each byte that is no UTF-8: the one
// entry of its folder that shows so is the file, part by part; an entry whose name is that text
// itself comes first; where two show alike, neither is taken, and the name finds no file.
TEST_F(NamesOfAnyBytesTest, ADialogsNameFindsTheEntryThatShowsSo) {
    const std::string folder = SystemPath(Path(""));
    std::filesystem::create_directories(folder + "/\xE9t\xE9");
    for (const std::string& name :
         {Latin1Name, std::string("x\xFF"), std::string("x\xFE"), std::string("\xEF\xBF\xBDy"),
          std::string("\xFFy"), std::string("\xE9t\xE9/inner\xFF")})
        WriteBytes(folder + "/" + name, "abc");
    const struct {
        std::string Shown;  // as the dialog returns it, the system's bytes
        std::string Found;
    } cases[] = {
        {Latin1Name, Latin1Name},   {"x\xFF", "x\xEF\xBF\xBD"},
        {"\xFFy", "\xEF\xBF\xBDy"}, {"\xE9t\xE9/inner\xFF", "\xE9t\xE9/inner\xFF"},
        {"plain.txt", "plain.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Found);
        EXPECT_EQ(SystemPathShown(FromSystem(folder + "/" + c.Shown)), folder + "/" + c.Found);
    }
    EXPECT_EQ(SystemPathShown(FromSystem("\xFF")), "\xEF\xBF\xBD") << "the current folder";
}

}  // namespace
