// Files from the command line and from later starts: taken in through the published title,
// hashed as drops in the order given, each once the window is free.
#include "HashWindowFixture.h"
#include "StartFiles.h"
#include "TopWindows.h"
#include "Unit2.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace hashwindow;

class HandedOverFilesTest : public HashWindowTest {};

TEST(StartFilesTest, NamesFromTheCommandLineBecomeFullPathsInTheirOrder) {
    const QStringList arguments = {
        "/opt/Sumstone/Sumstone", "b file.iso", "/abs/a.iso", "", "../up/./c", "-"};
    EXPECT_EQ(StartFiles(arguments, "/home/u/Downloads"),
              QStringList({"/home/u/Downloads/b file.iso", "/abs/a.iso",
                           "/home/u/Downloads/../up/./c", "/home/u/Downloads/-"}));
    EXPECT_TRUE(StartFiles({"/opt/Sumstone/Sumstone"}, "/home/u").isEmpty());
    EXPECT_FALSE(ChecksLists(StartFiles(arguments, "/home/u/Downloads")));
}

// "--check" first makes the rest checksum lists, marked so that the mark travels with them; it
// counts only first, and alone it names nothing.
TEST(StartFilesTest, CheckMarksTheRestAsChecksumLists) {
    const QStringList lists =
        StartFiles({"/opt/Sumstone/Sumstone", "--check", "SHA256SUMS", "/abs/a.md5"}, "/dl");
    EXPECT_EQ(lists, QStringList({"--check", "/dl/SHA256SUMS", "/abs/a.md5"}));
    EXPECT_TRUE(ChecksLists(lists));
    const QStringList files = StartFiles({"/opt/Sumstone/Sumstone", "a", "--check"}, "/dl");
    EXPECT_EQ(files, QStringList({"/dl/a", "/dl/--check"}));
    EXPECT_FALSE(ChecksLists(files));
    EXPECT_TRUE(StartFiles({"/opt/Sumstone/Sumstone", "--check"}, "/dl").isEmpty());
}

// Lists handed over while files are hashed wait, and follow in the order they came.
TEST_F(HandedOverFilesTest, ListsGivenWhileFilesAreHashedFollowInOrder) {
    const QString held = WriteFile("held", "abc");
    const QString empty = WriteFile("empty", "");
    const QString last = WriteFile("last", "message digest");
    std::atomic<bool> release{false};
    TDigestSession::TOptions options;
    options.Hold = [&](size_t, std::stop_token stop) {
        while (!release.load() && !stop.stop_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    Form->SetDigestOptions(options);

    ASSERT_TRUE(Form->HashDroppedFiles({held}));
    Form->HashWhenFree({empty});
    Form->HashWhenFree({last, held});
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
        Form->HashWhenFree({file});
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
        std::async(std::launch::async, [&] { return PostFiles("Sumstone", {file.toStdString()}); });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return posted.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        20'000));
    EXPECT_TRUE(posted.get());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Log() == (Entry(file, DigestOfMessageDigest) << ""); },
                                120'000))
        << Log().join('|').toStdString();
}

}  // namespace
