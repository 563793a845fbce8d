// Files from the command line and from later starts: taken in through the published title,
// hashed as drops in the order given, each once the window is free.
#include "HashWindowFixture.h"
#include "hash/StartFiles.h"
#include "hash/SystemPath.h"
#include "hash/Unit2.h"
#include "platform/TopWindows.h"

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace hashwindow;

class HandedOverFilesTest : public HashWindowTest {};

using TPaths = std::vector<std::string>;

// Every byte of a name stays as the command line gave it, also where it is no UTF-8, and so does
// the folder it is taken from.
TEST(StartFilesTest, NamesFromTheCommandLineBecomeFullPathsInTheirOrder) {
    const TPaths arguments = {
        "/opt/Sumstone/Sumstone", "b file.iso", "/abs/a.iso", "", "../up/./c", "-",
        "\xFF\xFE latin1 bad.txt"};
    EXPECT_EQ(StartFiles(arguments, "/home/u/Downloads"),
              TPaths({"/home/u/Downloads/b file.iso", "/abs/a.iso", "/home/u/Downloads/../up/./c",
                      "/home/u/Downloads/-", "/home/u/Downloads/\xFF\xFE latin1 bad.txt"}));
    EXPECT_EQ(StartFiles({"Sumstone", "a"}, "/dl\xE9/"), TPaths({"/dl\xE9/a"}));
    EXPECT_EQ(StartFiles({"Sumstone", "a"}, "/"), TPaths({"/a"}));
    EXPECT_TRUE(StartFiles({"/opt/Sumstone/Sumstone"}, "/home/u").empty());
    EXPECT_FALSE(ChecksLists(StartFiles(arguments, "/home/u/Downloads")));
}

// "--check" first makes the rest checksum lists, marked so that the mark travels with them; it
// counts only first, and alone it names nothing.
TEST(StartFilesTest, CheckMarksTheRestAsChecksumLists) {
    const TPaths lists =
        StartFiles({"/opt/Sumstone/Sumstone", "--check", "SHA256SUMS", "/abs/a.md5"}, "/dl");
    EXPECT_EQ(lists, TPaths({"--check", "/dl/SHA256SUMS", "/abs/a.md5"}));
    EXPECT_TRUE(ChecksLists(lists));
    const TPaths files = StartFiles({"/opt/Sumstone/Sumstone", "a", "--check"}, "/dl");
    EXPECT_EQ(files, TPaths({"/dl/a", "/dl/--check"}));
    EXPECT_FALSE(ChecksLists(files));
    EXPECT_TRUE(StartFiles({"/opt/Sumstone/Sumstone", "--check"}, "/dl").empty());
}

// Lists handed over while files are hashed wait, and follow in the order they came.
TEST_F(HandedOverFilesTest, ListsGivenWhileFilesAreHashedFollowInOrder) {
    const QString held = WriteFile("held", "abc");
    const QString empty = WriteFile("empty", "");
    const QString last = WriteFile("last", "message digest");
    std::atomic<bool> release{false};
    HoldFilesUntil(release);

    ASSERT_TRUE(Form->HashDroppedFiles(ShellPaths({held})));
    Form->HashWhenFree(ShellPaths({empty}));
    Form->HashWhenFree(ShellPaths({last, held}));
    EXPECT_EQ(Form->Memo1->toPlainText(), "");
    release = true;
    const QStringList expected = Entry(held, DigestOfAbc) + Entry(empty, DigestOfEmpty) +
                                     Entry(last, DigestOfMessageDigest) + Entry(held, DigestOfAbc)
                                 << "";
    EXPECT_TRUE(QTest::qWaitFor([&] { return Log() == expected; }, 120'000))
        << Log().join('|').toStdString();
    EXPECT_TRUE(Dialogs.Boxes.empty());
}

// While a modal window is up (here the About window), files handed over wait until it closes.
TEST_F(HandedOverFilesTest, FilesWaitForAModalWindowToClose) {
    const QString file = WriteFile("file", "abc");
    TForm2 about;
    Form->SetAboutWindow(&about);
    bool startedUnderTheModal = true;
    QTimer::singleShot(0, [&] {
        Form->HashWhenFree(ShellPaths({file}));
        startedUnderTheModal = Form->Digesting() || !Form->Memo1->toPlainText().isEmpty();
        about.Image1Click();
    });
    Form->Label5Click();
    EXPECT_FALSE(startedUnderTheModal);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Log() == (Entry(file, DigestOfAbc) << ""); }, 120'000))
        << Log().join('|').toStdString();
}

// Another start hands its files over the published title; the sender hears once they are
// taken, and the window hashes them.
TEST_F(HandedOverFilesTest, FilesHandedOverByAnotherStartAreHashed) {
    const QString file = WriteFile("handed over", "message digest");
    std::future<bool> posted =
        std::async(std::launch::async, [&] { return PostFiles("Sumstone", ShellPaths({file})); });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return posted.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        20'000));
    EXPECT_TRUE(posted.get());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Log() == (Entry(file, DigestOfMessageDigest) << ""); },
                                120'000))
        << Log().join('|').toStdString();
}

}  // namespace
