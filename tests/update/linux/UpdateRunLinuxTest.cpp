// The update run's cases that only Linux can arrange: a network of the run's own, and a run
// forked from the test and killed halfway.
#include "UpdateRunFixture.h"

#include "support/ChildProcess.h"
#include "support/FileBytes.h"

#include <sched.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A host name that leads nowhere says so. The run goes on in a child process with a network of
// its own, where no name can be looked up, so that the test asks nothing beyond this machine.
TEST_F(UpdateRunTest, UnknownHostSaysSo) {
    TInstall install;
    install.SetHost("updates.sumstone.invalid");
    const std::string logFile = install.ServerFolder + "run.log";
    TChildProcess child([&](TChildProcess&) {
        if (::unshare(CLONE_NEWNET) != 0) return 3;
        TRecordingView view;
        TUpdateRun run(install.U, InstalledRecordOf(install), view);
        run.Run({});
        WriteBytes(logFile, view.Reported().Log.join('\n').toStdString());
        return 0;
    });
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Wait(), 0) << "no network of its own for the child";
    install.ExpectStart();

    EXPECT_EQ(QString::fromStdString(ReadBytes(logFile)).split('\n'),
              NotFetchedLog("the host could not be found"));
}

// An updater killed while a listed file arrives (kill -9, a power cut) has rewritten the record
// and replaced only some of the files. The next run removes what the killed fetch left, also
// when it gets no further than the server's record, and the first run that gets the record
// installs the whole release again; only then is the release up to date.
TEST_F(UpdateRunTest, KilledRunIsFinishedByALaterOne) {
    TInstall install;
    fs::create_directory(install.M + "lib");
    const QStringList files = {"a.txt", "b.txt", "lib/c.bin", "d.txt", "e.txt"};
    std::string list;
    for (const QString& file : files) {
        list += file.toStdString() + "\r\n";
        WriteBytes(install.M + file.toStdString(), "old " + file.toStdString());
        install.Serve(file.toStdString(), "new " + file.toStdString());
    }
    const std::string large(4 << 20, 'C');
    install.Serve("lib/c.bin", large);
    install.ServeRelease("0.9", list);
    install.Server->Trickle("lib/c.bin", 4096);

    TChildProcess updater([&](TChildProcess&) {
        TRecordingView view;
        TUpdateRun run(install.U, InstalledRecordOf(install), view);
        run.Run({});
        return 0;
    });
    ASSERT_TRUE(install.WaitForFetch("lib/c.bin"));
    // Killed once the third file has begun to arrive beside the old one.
    const auto arriving = [&] {
        for (const auto& entry : fs::directory_iterator(install.M + "lib"))
            if (entry.path().filename().string().starts_with(".sumstone-") && entry.file_size() > 0)
                return true;
        return false;
    };
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!arriving() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(arriving()) << "the third file did not begin to arrive";
    ASSERT_EQ(::kill(updater.Pid(), SIGKILL), 0);
    ASSERT_EQ(updater.Wait(), 128 + SIGKILL);
    ASSERT_EQ(install.Installed("version.ini"), ServerRecord("0.9"));
    ASSERT_EQ(install.Installed("b.txt"), "new b.txt");
    ASSERT_EQ(install.Installed("lib/c.bin"), "old lib/c.bin");
    ASSERT_EQ(NamesIn(install.M + "lib").size(), 2u);

    install.Server->ClearFaults();
    install.Server->FailWith("versioninfo.ini", 404);
    const TRun cut = RunOver(install);
    EXPECT_EQ(cut.Log, NotFetchedLog(NotFound));
    EXPECT_EQ(NamesIn(install.M + "lib"), std::set<std::string>{"c.bin"})
        << "the killed fetch's file stayed";
    ASSERT_TRUE(install.WaitForStarts(1));

    install.Server->ClearFaults();
    const TRun finished = RunOver(install);
    EXPECT_EQ(finished.Log, CheckedLog(files));
    EXPECT_TRUE(finished.Boxes.empty()) << finished.Boxes.join(", ").toStdString();
    EXPECT_EQ(install.Installed("a.txt"), "new a.txt");
    EXPECT_EQ(install.Installed("lib/c.bin"), large);
    EXPECT_EQ(install.Installed("e.txt"), "new e.txt");
    EXPECT_EQ(install.Installed("version.ini"), ServerRecord("0.9"));
    ASSERT_TRUE(install.WaitForStarts(2));

    const TRun after = RunOver(install);
    EXPECT_EQ(after.Log, CheckedLog());
    EXPECT_EQ(after.Boxes, QStringList{UpToDate});
    EXPECT_TRUE(install.WaitForStarts(3));
}

}  // namespace
