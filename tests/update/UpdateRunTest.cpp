// The update run without a window: a view that records what the run reports, a real HTTP server
// on 127.0.0.1 serving releases, an installation in a temporary folder, and a stand-in Sumstone
// that runs as a real process, is asked to quit and is started again.
#include "update/UpdateRun.h"

#include "platform/Exceptions.h"
#include "platform/LineList.h"
#include "platform/PrivateFolder.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgramNames.h"
#include "platform/TopWindows.h"
#include "support/FileBytes.h"
#include "support/Minisign.h"
#include "support/ProcessIds.h"
#include "support/RunSupport.h"
#include "support/SmallFileSystem.h"
#include "support/TestInstall.h"
#include "update/UpdateFiles.h"

#include "UpdateRunFixture.h"
#include "UpdateSystem.h"

#include <QLibraryInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST_F(UpdateRunTest, EveryOutcomeLogsItsStepsAndShowsItsBox) {
    struct TOutcome {
        const char* Name;
        std::function<void(TInstall&)> Arrange;
        QStringList Log;
        QStringList Boxes;
        std::optional<std::vector<std::string>> Fetched;  // unset: not the point of the row
        QStringList List;  // the file list shown; the installed record is rewritten with one
    } outcomes[] = {
        {"no server listens",
         [this](TInstall& i) { i.SetHost(FRefused.Host()); },
         NotFetchedLog(Refused),
         {},
         std::vector<std::string>{},
         {}},
        {"server record missing",
         [](TInstall&) {},
         NotFetchedLog(NotFound),
         {},
         std::vector<std::string>{"versioninfo.ini"},
         {}},
        {"same release",
         [](TInstall& i) {
             i.ServeRelease("0.8.1.1", "a.txt\r\n");
             i.Serve("a.txt", "A");
         },
         CheckedLog(),
         {UpToDate},
         std::vector<std::string>{"versioninfo.ini"},
         {}},
        {"list missing on the server",
         [](TInstall& i) { i.Serve("versioninfo.ini", ServerRecord("0.9")); },
         CheckedLogWith({"Release file list not fetched: " + NotFound}),
         {NoList},
         std::vector<std::string>{"versioninfo.ini", "update0.9.upd"},
         {}},
        {"folder updates missing",
         [](TInstall& i) {
             i.ServeRelease("0.9", "a.txt\r\n");
             i.Serve("a.txt", "A");
             fs::remove(i.U + "updates");
         },
         CheckedLogWith({"Release file list not fetched: the system would not store it: a "
                         "folder is missing, or you may not write there"}),
         {NoList},
         std::nullopt,
         {}},
        {"server record past the limit",
         [](TInstall& i) {
             i.ServeRelease("0.9", "a.txt\r\n");
             i.Serve("a.txt", "A");
             i.Serve("versioninfo.ini", ServerRecord("0.9") + std::string(64 * 1024, 'x'));
             WriteBytes(ServerRecordPath(i.U), "kept\r\n");
         },
         QStringList{"Closing Sumstone...", "Sumstone Closed...",
                     "Server version record not fetched: it is larger than 64 KiB",
                     "Opening Sumstone...", "Close Updater..."},
         {},
         std::vector<std::string>{"versioninfo.ini"},
         {}},
        {"list past the limit",
         [](TInstall& i) {
             i.ServeRelease("0.9", "a.txt\r\n" + std::string(64 * 1024, 'x'));
             i.Serve("a.txt", "A");
         },
         CheckedLogWith({"Release file list not fetched: it is larger than 64 KiB"}),
         {NoList},
         std::vector<std::string>{"versioninfo.ini", "update0.9.upd"},
         {}},
        {"release holds /",
         [](TInstall& i) { i.Serve("versioninfo.ini", ServerRecord("0.9/1")); },
         CheckedLog(),
         {NoList},
         std::vector<std::string>{"versioninfo.ini"},
         {}},
        {"release holds \\",
         [](TInstall& i) { i.Serve("versioninfo.ini", ServerRecord("0.9\\1")); },
         CheckedLog(),
         {NoList},
         std::vector<std::string>{"versioninfo.ini"},
         {}},
        // "\" in a listed path separates folders, as "/" does.
        {"update",
         [](TInstall& i) {
             i.ServeRelease("0.9", "a.txt\r\nsub\\b.txt\r\n");
             i.Serve("a.txt", "A");
             i.Serve("sub/b.txt", "B");
             fs::create_directory(i.M + "sub");
         },
         CheckedLog({"a.txt", "sub\\b.txt"}),
         {},
         std::vector<std::string>{"versioninfo.ini", "update0.9.upd", "a.txt", "sub/b.txt"},
         {"a.txt", "sub\\b.txt"}},
    };
    for (const TOutcome& outcome : outcomes) {
        SCOPED_TRACE(outcome.Name);
        TInstall install;
        outcome.Arrange(install);
        const TRun run = RunOver(install);

        EXPECT_EQ(run.Log, outcome.Log);
        EXPECT_EQ(run.Boxes, outcome.Boxes);
        // Each box came after "Checking for updates..." and its reason, and before "Opening
        // Sumstone...".
        for (const QStringList& log : run.LogAtBox)
            EXPECT_EQ(log, run.Log.mid(0, run.Log.size() - 2));
        if (outcome.Fetched) {
            EXPECT_EQ(install.Fetched(), *outcome.Fetched);
        }
        EXPECT_EQ(run.List, outcome.List);
        const bool updated = !outcome.List.isEmpty();
        EXPECT_EQ(install.Installed("version.ini"),
                  updated ? ServerRecord("0.9") : InstalledRecord);
        EXPECT_EQ(install.Installed("a.txt"),
                  updated ? std::optional<std::string>("A") : std::nullopt);
        EXPECT_EQ(install.Installed("sub/b.txt"),
                  updated ? std::optional<std::string>("B") : std::nullopt);
        EXPECT_FALSE(run.ButtonEnabled);
        EXPECT_TRUE(install.WaitForStarts(1)) << "Sumstone was not started again";
        EXPECT_EQ(install.StandIns("started").size(), 1u);
    }
}

TEST_F(UpdateRunTest, RecordIsRewrittenBeforeAnyListedFileIsFetched) {
    TInstall install;
    // Line breaks as a server on another system may send them, and none after the last line.
    install.Serve("versioninfo.ini", "Sumstone\nMD5 hash check\n0.9");
    install.Serve("update0.9.upd", "record-at-fetch.txt\r\n");
    // Slot 0 is served straight from the installed record, so the file it leaves behind shows
    // the record as it stood at the moment of the first fetch.
    install.Server->ServeFileAt("record-at-fetch.txt", install.M + "version.ini");

    const TRun run = RunOver(install);

    EXPECT_EQ(run.Log, CheckedLog({"record-at-fetch.txt"}));
    EXPECT_TRUE(run.Boxes.empty());
    const std::string rewritten = "Sumstone\r\nMD5 hash check\r\n0.9";
    EXPECT_EQ(install.Installed("record-at-fetch.txt"), rewritten)
        << "a listed file was fetched before the installed record was rewritten";
    EXPECT_EQ(install.Installed("version.ini"), rewritten);
}

// A file that the server fails to send is passed over, and the old record is put back, byte for
// byte, at the end, so that the next run fetches the release again.
TEST_F(UpdateRunTest, FailedFileIsSkippedAndTheNextRunFetchesTheReleaseAgain) {
    TInstall install;
    // The record as another tool may have written it: no line break after its last line.
    const std::string record = "Sumstone\nMD5 hash check\n0.8.1.1";
    WriteBytes(install.M + "version.ini", record);
    install.ServeRelease("0.9", "a.txt\r\nb.txt\r\nc.txt\r\n");
    install.Serve("a.txt", "A");
    install.Serve("c.txt", "C");  // b.txt is not on the server

    const TRun first = RunOver(install);
    EXPECT_EQ(first.Log,
              CheckedLogWith({"Updated a.txt", "Not updated b.txt: " + NotFound, "Updated c.txt"}));
    EXPECT_TRUE(first.Boxes.empty());
    EXPECT_EQ(install.Fetched(), (std::vector<std::string>{"versioninfo.ini", "update0.9.upd",
                                                           "a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(install.Installed("c.txt"), "C");
    EXPECT_EQ(install.Installed("version.ini"), record);

    // The file is there now, and the next run fetches the whole release again. The Sumstone
    // that the first run started is up by then, and the second run replaces it.
    install.Serve("b.txt", "B");
    ASSERT_TRUE(install.WaitForStarts(1));
    const TRun second = RunOver(install);
    EXPECT_EQ(second.Log, CheckedLog({"a.txt", "b.txt", "c.txt"}));
    EXPECT_TRUE(second.Boxes.empty());
    EXPECT_EQ(install.Installed("b.txt"), "B");
    EXPECT_EQ(install.Installed("version.ini"), ServerRecord("0.9"));
    EXPECT_TRUE(install.WaitForStarts(2));
}

TEST_F(UpdateRunTest, TwelveLinesAreShownAndTheFirstTenFetched) {
    TInstall install;
    QStringList names;
    std::string list;
    std::vector<std::string> fetched = {"versioninfo.ini", "update0.9.upd"};
    for (int i = 1; i <= 12; ++i) {
        // Appended piece by piece: GCC 12 takes "f" + a temporary for an overlapping copy.
        std::string name = "f";
        name += std::to_string(100 + i).substr(1) + ".txt";
        names << QString::fromStdString(name);
        list += name + "\r\n";
        install.Serve(name, name);
        if (i <= 10) fetched.push_back(name);
    }
    install.ServeRelease("0.9", list);

    const TRun run = RunOver(install);

    EXPECT_EQ(run.List, names);
    EXPECT_EQ(run.Log, CheckedLog(names.mid(0, 10)));
    EXPECT_EQ(install.Fetched(), fetched);
    EXPECT_EQ(install.Installed("f10.txt"), "f10.txt");
    EXPECT_EQ(install.Installed("f11.txt"), std::nullopt);
}

TEST_F(UpdateRunTest, FirstLineThatNamesNoFileIsPassedOver) {
    // "..", NUL: the system would take the path only up to the NUL, which is M's parent folder.
    for (const std::string& first :
         {std::string(), std::string(".."), std::string("../outside.txt"),
          std::string("sub/../b.txt"), std::string("sub\\..\\b.txt"), std::string("..\0", 3)}) {
        SCOPED_TRACE("first line: " + first);
        TInstall install;
        install.ServeRelease("0.9", first + "\r\nb.txt\r\n");
        install.Serve("b.txt", "B");
        install.Serve("sub/b.txt", "not this one");

        const TRun run = RunOver(install);

        EXPECT_EQ(run.List, (QStringList{QString::fromLocal8Bit(first), "b.txt"}));
        EXPECT_EQ(run.Log, CheckedLog({"b.txt"}));
        EXPECT_EQ(install.Fetched(),
                  (std::vector<std::string>{"versioninfo.ini", "update0.9.upd", "b.txt"}));
        EXPECT_EQ(install.Installed("b.txt"), "B");
    }
}

TEST_F(UpdateRunTest, UnwritableRecordEndsTheRunWithTheFailureBox) {
    struct TCase {
        const char* Name;
        std::function<void(const std::string& record)> Spoil;  // after the window read it
        bool Folder;
    } cases[] = {
        // No write bit at all: refused for every user, the superuser included.
        {"read-only record",
         [](const std::string& r) {
             fs::permissions(
                 r, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         false},
        {"record replaced by a folder",
         [](const std::string& r) {
             fs::remove(r);
             fs::create_directory(r);
         },
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TInstall install;
        install.ServeRelease("0.9", "a.txt\r\n");
        install.Serve("a.txt", "A");
        const std::string record = InstalledRecordPath(install.U);

        const TRun run = RunOver(install, [&] { c.Spoil(record); });

        ASSERT_TRUE(run.Failure);
        const std::string start = "Cannot create file \"" + DisplayPath(record) + "\". ";
        EXPECT_TRUE(run.Failure->starts_with(start) && run.Failure->size() > start.size())
            << *run.Failure;
        EXPECT_TRUE(run.Boxes.empty());

        EXPECT_EQ(run.Log, CheckStartLog);
        EXPECT_EQ(run.List, QStringList{"a.txt"});
        EXPECT_TRUE(run.ButtonEnabled);
        EXPECT_EQ(install.Fetched(),
                  (std::vector<std::string>{"versioninfo.ini", "update0.9.upd"}));
        if (c.Folder) {
            EXPECT_TRUE(fs::is_directory(record));
        } else {
            EXPECT_EQ(install.Installed("version.ini"), InstalledRecord);
        }
        // Nothing half-written is left beside the record.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(install.M))
            names.insert(entry.path().filename().string());
        EXPECT_EQ(names,
                  (std::set<std::string>{TInstall::MainProgramName(), "Update", "version.ini"}));
        EXPECT_FALSE(install.WaitForStarts(1, 1500ms)) << "Sumstone was started";
    }
}

// The running Sumstone is asked to quit and a new one runs after the run, also when the old one
// ends only a while after the request (busy with a large file), holds its single-instance name a
// while after its window has gone (a slow exit), or shows a box when the request comes (which
// ends as a cancel): the run waits for it, so the new one is not refused as a second instance.
TEST_F(UpdateRunTest, RunningSumstoneQuitsAndANewOneStarts) {
    const struct {
        const char* Name;
        const char* QuitDelayMs;  // before the window goes
        const char* ExitDelayMs;  // after it has gone, the name still held
        bool Box;                 // a message box is up when the request comes
    } cases[] = {
        {"ends at once", "0", "0", false},
        {"ends 2 s after the request", "2000", "0", false},
        {"holds its name 2 s after its window has gone", "0", "2000", false},
        {"shows a box", "0", "0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TInstall install;
        install.SetHost(FRefused.Host());  // whether there is an update does not matter here
        WriteBytes(install.M + "quit-delay-ms", c.QuitDelayMs);
        WriteBytes(install.M + "exit-delay-ms", c.ExitDelayMs);
        if (c.Box)
            WriteBytes(install.M + "box", "Error #103 - Make sure you are not choosing a folder.");
        QProcess running;
        running.start(QString::fromStdString(install.MainProgram()), {});
        ASSERT_TRUE(running.waitForStarted(10000));
        install.ExpectStart();
        ASSERT_TRUE(install.WaitForStarts(1));
        if (c.Box) {
            ASSERT_TRUE(install.WaitForNotes("box", 1)) << "the box did not come up";
        }
        const TProcessId first = running.processId();
        ASSERT_EQ(install.StandIns("started"), std::vector<TProcessId>{first});

        const TRun run = RunOver(install);

        EXPECT_EQ(run.Log, NotFetchedLog(Refused));
        ASSERT_TRUE(running.waitForFinished(10000)) << "Sumstone did not end on the quit request";
        EXPECT_EQ(running.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(running.exitCode(), 0);
        EXPECT_EQ(install.StandIns("quit"), std::vector<TProcessId>{first});

        ASSERT_TRUE(install.WaitForStarts(2)) << "Sumstone was not started again";
        EXPECT_EQ(install.StandIns("refused"), std::vector<TProcessId>{})
            << "the new Sumstone found the old one still running";
        const TProcessId second = install.StandIns("started")[1];
        EXPECT_NE(second, first);
        EXPECT_TRUE(ProcessRunning(second)) << "the new Sumstone is not running";
        EXPECT_TRUE(FindTopWindow("Sumstone"));
    }
}

// A release that lists Sumstone itself replaces it once the running one has quit, also when it
// quits only a while after the request: where the system holds a running program's file
// (Windows), a fetch any sooner would be refused. The new one is what starts again.
TEST_F(UpdateRunTest, MainProgramIsReplacedOnceItHasQuit) {
    const std::string name = TInstall::MainProgramName();
    for (const char* quitDelayMs : {"0", "2000"}) {
        SCOPED_TRACE(quitDelayMs);
        TInstall install;
        // The release's Sumstone: the stand-in with bytes of its own after its end, which the
        // loaders of both systems pass over.
        const std::string released =
            ReadBytes(install.MainProgram()) + std::string("\0release 0.9", 12);
        install.ServeRelease("0.9", name + "\r\n");
        install.Serve(name, released);
        WriteBytes(install.M + "quit-delay-ms", quitDelayMs);
        QProcess running;
        running.start(QString::fromStdString(install.MainProgram()), {});
        ASSERT_TRUE(running.waitForStarted(10000));
        install.ExpectStart();
        ASSERT_TRUE(install.WaitForStarts(1));
        const TProcessId old = running.processId();

        const TRun run = RunOver(install);

        EXPECT_EQ(run.Log, CheckedLog({QString::fromStdString(name)}));
        // Compared whole, not printed: a program's bytes say nothing to the reader.
        EXPECT_TRUE(install.Installed(name) == released)
            << "the installed Sumstone is not the release's";
        EXPECT_EQ(install.Installed("version.ini"), ServerRecord("0.9"));
        ASSERT_TRUE(running.waitForFinished(10000)) << "Sumstone did not end on the quit request";
        EXPECT_EQ(install.StandIns("quit"), std::vector<TProcessId>{old});
        EXPECT_TRUE(install.WaitForStarts(2)) << "the new Sumstone did not start";
    }
}

TEST_F(UpdateRunTest, FileThatCannotBeStoredIsPassedOver) {
    TInstall install;
    install.ServeRelease("0.9", "missing/a.txt\r\nb.txt\r\n");
    install.Serve("missing/a.txt", "A");
    install.Serve("b.txt", "B");

    const TRun run = RunOver(install);

    EXPECT_EQ(run.Log, CheckedLogWith({"Not updated missing/a.txt: the system would not store it: "
                                       "a folder is missing, or you may not write there",
                                       "Updated b.txt"}));
    EXPECT_TRUE(run.Boxes.empty());
    EXPECT_FALSE(fs::exists(install.M + "missing")) << "the run made a folder";
    EXPECT_EQ(install.Installed("b.txt"), "B");
    EXPECT_EQ(install.Installed("version.ini"), ServerRecord("0.9"));
    EXPECT_FALSE(run.ButtonEnabled);
    EXPECT_TRUE(install.WaitForStarts(1)) << "Sumstone was not started again";
}

// The system keeps the file of a program that runs: the running updater's own file is refused,
// its slot says why and asks nothing of the server, the later slots are still taken, the release
// counts as installed (every run would meet the same refusal) and Sumstone starts again.
TEST_F(UpdateRunTest, RunningUpdatersOwnFileIsPassedOver) {
    TInstall install;
    const std::string name = std::string("Sumstone Updater") + ExecutableSuffix();
    const std::string updater = install.U + name;
    fs::copy_file(UPDATER_PROGRAM, updater);
    QProcess running;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // Beside the built updater lie an install's plugins, the offscreen one not among them.
    environment.insert("QT_PLUGIN_PATH", QLibraryInfo::path(QLibraryInfo::PluginsPath));
    running.setProcessEnvironment(environment);
    running.start(QString::fromStdString(updater), {});
    ASSERT_TRUE(running.waitForStarted(10000));
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!FindTopWindow("Sumstone Updater") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(FindTopWindow("Sumstone Updater")) << "the updater shows no window";
    install.ServeRelease("0.9", "Update/" + name + "\r\nb.txt\r\n");
    install.Serve("Update/" + name, "a new updater");
    install.Serve("b.txt", "B");

    const TRun run = RunOver(install);

    EXPECT_EQ(run.Log, CheckedLogWith(
                           {QString::fromStdString("Not updated Update/" + name +
                                                   ": a program that is running holds it, and the "
                                                   "system keeps it"),
                            "Updated b.txt"}));
    EXPECT_TRUE(run.Boxes.empty());
    EXPECT_TRUE(ReadBytes(updater) == ReadBytes(UPDATER_PROGRAM)) << "the updater was replaced";
    EXPECT_EQ(install.Fetched(),
              (std::vector<std::string>{"versioninfo.ini", "update0.9.upd", "b.txt"}));
    EXPECT_EQ(install.Installed("b.txt"), "B");
    EXPECT_EQ(install.Installed("version.ini"), ServerRecord("0.9"));
    EXPECT_FALSE(run.ButtonEnabled);
    EXPECT_TRUE(install.WaitForStarts(1)) << "Sumstone was not started again";
    running.kill();
    running.waitForFinished(10000);
}

// No install ships a host: a run without one stops before its first step, with a box that says
// which file to edit, and leaves the running Sumstone alone.
TEST_F(UpdateRunTest, RunWithoutAUsableHostStopsBeforeAnyStep) {
    struct TCase {
        const char* Name;
        std::function<void(const std::string& setting)> Arrange;
        std::string Box;  // the start of the failure box's text, after the file's path
    } cases[] = {
        {"the setting an install ships",
         [](const std::string& s) {
             fs::copy_file(SUMSTONE_SHIPPED_SETTING, s, fs::copy_options::overwrite_existing);
         },
         "No update host is set in \"%1\"."},
        {"no setting file", [](const std::string& s) { fs::remove(s); },
         "No update host is set in \"%1\"."},
        {"setting that cannot be read",
         [](const std::string& s) {
             fs::remove(s);
             fs::create_directory(s);
         },
         "Cannot open file \"%1\". "},
        {"another scheme", [](const std::string& s) { WriteBytes(s, "UpdateHost=ftp://x\r\n"); },
         "The update host in \"%1\" must be a host name, or begin with http:// or https://."},
        // A key that cannot be used must not let the run go on unchecked.
        {"a key that is not a minisign key",
         [](const std::string& s) { WriteBytes(s, "UpdateHost=h\r\nPublicKey=RWQ-not-a-key\r\n"); },
         "The public key in \"%1\" is not a minisign public key."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TInstall install;
        install.ServeRelease("0.9", "a.txt\r\n");
        install.Serve("a.txt", "A");
        const std::string setting = UpdateHostSettingPath(install.U);
        c.Arrange(setting);
        QProcess running;
        running.start(QString::fromStdString(install.MainProgram()), {});
        ASSERT_TRUE(running.waitForStarted(10000));
        install.ExpectStart();
        ASSERT_TRUE(install.WaitForStarts(1));

        const TRun run = RunOver(install);

        ASSERT_TRUE(run.Failure);
        const QString box =
            QString::fromStdString(c.Box).arg(QString::fromStdString(DisplayPath(setting)));
        EXPECT_TRUE(QString::fromStdString(*run.Failure).startsWith(box)) << *run.Failure;
        EXPECT_TRUE(run.Boxes.empty());
        EXPECT_TRUE(run.Log.isEmpty());
        EXPECT_TRUE(run.ButtonEnabled);
        EXPECT_TRUE(install.Server->Requests().empty()) << "something was fetched";
        EXPECT_EQ(install.Installed("version.ini"), InstalledRecord);
        // Sumstone was not asked to quit, and no second one was started.
        EXPECT_FALSE(running.waitForFinished(1500)) << "Sumstone ended";
        EXPECT_TRUE(install.StandIns("quit").empty());
        EXPECT_EQ(install.StandIns("started").size(), 1u);
        PostQuit("Sumstone");
        EXPECT_TRUE(running.waitForFinished(10000));
    }
}

// "https://" + `name` + the port of `install`'s server.
std::string HttpsHost(const TTestInstall& install, const std::string& name) {
    return "https://" + name + ":" + std::to_string(install.Server->Port());
}

TEST_F(UpdateRunTest, HttpsHostServesTheWholeRelease) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TTestCertificates certificates(folder.path().toStdString(), CertifiedName);
    TrustAuthoritiesIn(certificates.AuthorityFile.c_str());
    {
        TInstall install(certificates.Server);
        ASSERT_EQ(install.Server->Host().rfind("https://", 0), 0u);
        install.SetHost(HttpsHost(install, CertifiedName));
        install.ServeRelease("0.9", "a.txt\r\n");
        install.Serve("a.txt", "A");

        const TRun run = RunOver(install);

        EXPECT_EQ(run.Log, CheckedLog({"a.txt"}));
        EXPECT_TRUE(run.Boxes.empty());
        EXPECT_EQ(install.Installed("a.txt"), "A");
        EXPECT_EQ(install.Installed("version.ini"), ServerRecord("0.9"));
    }
    TrustAuthoritiesIn(nullptr);
}

// A certificate that the system refuses reads unlike an unreachable server: its reason is
// logged, and nothing is asked of the server.
TEST_F(UpdateRunTest, RefusedCertificateIsLoggedWithItsReason) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TTestCertificates certificates(folder.path().toStdString(), CertifiedName);
    struct TCase {
        const char* Name;
        const char* Authorities;  // $SSL_CERT_FILE; null: the system's store
        const std::string& Host;  // the name the host setting gives the server
        std::string Reason;
    };
    std::vector<TCase> cases;
    if (UnknownAuthorityRefused)
        cases.push_back({"authority unknown to the system", nullptr, CertifiedName,
                         "the server's certificate is not signed by an authority this system "
                         "trusts"});
    cases.push_back({"certificate for another host", certificates.AuthorityFile.c_str(), OtherName,
                     "the server's certificate is issued for another host"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TrustAuthoritiesIn(c.Authorities);
        TInstall install(certificates.Server);
        install.ServeRelease("0.9", "a.txt\r\n");
        install.Serve("a.txt", "A");
        install.SetHost(HttpsHost(install, c.Host));

        const TRun run = RunOver(install);

        EXPECT_EQ(run.Log, (QStringList{"Closing Sumstone...", "Sumstone Closed...",
                                        QString::fromStdString("Server version record not "
                                                               "fetched: " +
                                                               c.Reason),
                                        "Opening Sumstone...", "Close Updater..."}));
        EXPECT_TRUE(run.Boxes.empty());
        EXPECT_TRUE(install.Fetched().empty());
        EXPECT_EQ(install.Installed("version.ini"), InstalledRecord);
        EXPECT_TRUE(install.WaitForStarts(1)) << "Sumstone was not started again";
    }
    TrustAuthoritiesIn(nullptr);
}

// Each fetch that fails says why, on one line after the lines of its step: what the server or
// the way to it did, in the user's words.
TEST_F(UpdateRunTest, EachFailedFetchSaysWhyAfterItsStep) {
    TDownloadPace quick;  // the programs' half minute, shortened so that a stall shows in seconds
    quick.Connect = 2s;
    quick.FloorWindow = 2s;
    const std::string record = ServerRecord("0.9");
    const std::string list = "a.txt\r\nb.txt\r\n";
    const std::string body(4000, 'a');
    const QString recordStep = "Server version record not fetched: ";
    const QString listStep = "Release file list not fetched: ";
    const auto bytes = [](size_t count) { return QString::number(count); };
    const struct {
        const char* Name;
        std::function<void(TTestHttpServer&)> Fault;
        QStringList Log;
        QStringList Boxes;
    } cases[] = {
        {"record: server error",
         [](TTestHttpServer& s) { s.FailWith("versioninfo.ini", 500); },
         NotFetchedLog("the server answered 500"),
         {}},
        {"record: cut short",
         [](TTestHttpServer& s) { s.CutShort("versioninfo.ini"); },
         NotFetchedLog("the answer broke off after " + bytes(record.size() / 2) + " bytes"),
         {}},
        {"record: no answer",
         [](TTestHttpServer& s) { s.Stall("versioninfo.ini"); },
         NotFetchedLog("the server did not answer within 2 seconds"),
         {}},
        {"list: cut short",
         [](TTestHttpServer& s) { s.CutShort("update0.9.upd"); },
         CheckedLogWith(
             {listStep + "the answer broke off after " + bytes(list.size() / 2) + " bytes"}),
         {NoList}},
        {"list: server error",
         [](TTestHttpServer& s) { s.FailWith("update0.9.upd", 503); },
         CheckedLogWith({listStep + "the server answered 503"}),
         {NoList}},
        {"file: server error and cut short",
         [](TTestHttpServer& s) {
             s.FailWith("a.txt", 500);
             s.CutShort("b.txt");
         },
         CheckedLogWith({"Not updated a.txt: the server answered 500",
                         "Not updated b.txt: the answer broke off after " + bytes(body.size() / 2) +
                             " bytes"}),
         {}},
        {"file: below the floor rate",
         [](TTestHttpServer& s) { s.Trickle("a.txt", 200); },
         CheckedLogWith({"Not updated a.txt: it came slower than 1 KiB a second for 2 seconds",
                         "Updated b.txt"}),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TInstall install;
        install.ServeRelease("0.9", list);
        install.Serve("a.txt", body);
        install.Serve("b.txt", body);
        c.Fault(*install.Server);

        const TRun run = RunOver(install, {}, quick);

        EXPECT_EQ(run.Log, c.Log);
        EXPECT_EQ(run.Boxes, c.Boxes);
        EXPECT_EQ(install.Installed("version.ini"), InstalledRecord);
        EXPECT_TRUE(install.WaitForStarts(1)) << "Sumstone was not started again";
    }
}

// A listed file that a server sends without end, too slowly to be done in time, or past the
// room left on the disk stops at its bound: the reason is logged, the old file stays with
// nothing beside it, the later slots are still taken, the old record comes back and so does
// Sumstone.
TEST_F(UpdateRunTest, ListedFileStopsAtEachBound) {
    TDownloadPace shortLongest;
    shortLongest.Longest = 3s;  // the programs' five minutes would hold the test as long
    struct TCase {
        const char* Name;
        std::function<void(TTestHttpServer&)> Fault;
        bool SmallDisk;  // M/big/ is a file system of its own with little room
        TDownloadPace Pace;
        std::string Reason;
    };
    std::vector<TCase> cases = {
        {"endless body",
         [](TTestHttpServer& s) { s.Endless("big/x.bin"); },
         false,
         {},
         "it is larger than 256 MiB"},
        {"just above the floor rate", [](TTestHttpServer& s) { s.Trickle("big/x.bin", 2048); },
         false, shortLongest, "it took longer than 3 seconds"},
    };
    // A small disk of its own is a tmpfs mounted for the test, where the system has one.
    if (TSmallFileSystem::Supported())
        cases.push_back({"disk filling up",
                         [](TTestHttpServer& s) { s.Endless("big/x.bin"); },
                         true,
                         {},
                         "storing it would leave less than 64 MiB free"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TInstall install;
        std::optional<TSmallFileSystem> small;
        if (c.SmallDisk) {
            small.emplace(install.M + "big", KeptFreeSpace + (8 << 20));
            if (!small->Mounted()) {
                ADD_FAILURE() << "cannot mount a tmpfs (the tests run as root): " << small->Problem;
                continue;
            }
        } else {
            fs::create_directory(install.M + "big");
        }
        WriteBytes(install.M + "big/x.bin", "old");
        install.ServeRelease("0.9", "big/x.bin\r\nafter.txt\r\n");
        install.Serve("big/x.bin", std::string(1 << 20, 'x'));
        install.Serve("after.txt", "after");
        c.Fault(*install.Server);

        const auto start = std::chrono::steady_clock::now();
        const TRun run = RunOver(install, {}, c.Pace);
        const auto took = std::chrono::steady_clock::now() - start;

        EXPECT_EQ(run.Log,
                  CheckedLogWith({QString::fromStdString("Not updated big/x.bin: " + c.Reason),
                                  "Updated after.txt"}));
        EXPECT_TRUE(run.Boxes.empty());
        EXPECT_EQ(install.Installed("big/x.bin"), "old");
        EXPECT_EQ(NamesIn(install.M + "big"), std::set<std::string>{"x.bin"});
        if (small) {
            EXPECT_GE(small->Free(), KeptFreeSpace);
        }
        EXPECT_EQ(install.Installed("after.txt"), "after");
        EXPECT_EQ(install.Installed("version.ini"), InstalledRecord);
        EXPECT_FALSE(run.ButtonEnabled);
        EXPECT_TRUE(install.WaitForStarts(1)) << "Sumstone was not started again";
        // Far from the minutes that the server would have held the run for.
        EXPECT_LT(took, 120s);
    }
}

// Stopping a run, as closing the window does, ends the fetch under way at once and keeps the
// file it would have replaced; no later step runs, no box is shown for the stopped fetch, and
// the Sumstone that the run asked to quit is started again.
TEST_F(UpdateRunTest, StoppedRunKeepsTheOldFilesAndStartsSumstoneAgain) {
    struct TCase {
        const char* Name;
        std::function<void(TTestHttpServer&)> Hold;  // holds back the fetch of `Held`
        std::string Held;
        QStringList Log;
        bool ListFetched;
    } cases[] = {
        {"while the file list downloads", [](TTestHttpServer& s) { s.Stall("update0.9.upd"); },
         "update0.9.upd", CheckStartLog, false},
        // Faster than any floor rate, yet far from done when the run is stopped.
        {"while a listed file downloads", [](TTestHttpServer& s) { s.Trickle("b.txt", 4096); },
         "b.txt", CheckStartLog + QStringList{"Updated a.txt"}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TInstall install;
        install.ServeRelease("0.9", "a.txt\r\nb.txt\r\nc.txt\r\n");
        install.Serve("a.txt", "A");
        install.Serve("b.txt", std::string(4 << 20, 'B'));
        install.Serve("c.txt", "C");
        WriteBytes(install.M + "b.txt", "old B");
        c.Hold(*install.Server);
        TRecordingView view;
        {
            TUpdateRun run(install.U, InstalledRecordOf(install), view);
            run.Start();
            ASSERT_TRUE(install.WaitForFetch(c.Held));
            run.Stop();
            // At once; a held fetch would go on for minutes.
            const auto end = std::chrono::steady_clock::now() + 10s;
            while (!run.Ended() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(20ms);
            if (!run.Ended()) {
                ADD_FAILURE() << "the fetch under way did not stop";
                install.Server.reset();  // ends the held answer, so that the run can end
                return;
            }
        }
        install.ExpectStart();

        const TRun reported = view.Reported();
        EXPECT_EQ(reported.Log, c.Log);
        EXPECT_TRUE(reported.Boxes.empty());
        EXPECT_FALSE(reported.Failure);
        EXPECT_TRUE(reported.ButtonEnabled);
        EXPECT_EQ(install.Installed("b.txt"), "old B");
        // Stopped before its last slot, the run leaves the release to the next one: a record it
        // rewrote is put back.
        EXPECT_EQ(install.Installed("version.ini"), InstalledRecord);
        const std::vector<std::string> fetched = install.Fetched();
        EXPECT_EQ(std::count(fetched.begin(), fetched.end(), "c.txt"), 0) << "a later slot ran";
        // Nothing half-written is left beside the files.
        const std::set<std::string> expected =
            c.ListFetched ? std::set<std::string>{TInstall::MainProgramName(), "Update",
                                                  "version.ini", "a.txt", "b.txt"}
                          : std::set<std::string>{TInstall::MainProgramName(), "Update",
                                                  "version.ini", "b.txt"};
        EXPECT_EQ(NamesIn(install.M), expected);
        EXPECT_EQ(NamesIn(install.U + "updates"),
                  c.ListFetched ? std::set<std::string>{"update0.9.upd"} : std::set<std::string>{});
        EXPECT_TRUE(install.WaitForStarts(1)) << "Sumstone was not started again";
    }

    // Stopped before it began, the run has not asked Sumstone to quit: it does nothing at all.
    TInstall install;
    install.ServeRelease("0.9", "a.txt\r\n");
    TRecordingView view;
    TUpdateRun run(install.U, InstalledRecordOf(install), view);
    std::stop_source stop;
    stop.request_stop();
    run.Run(stop.get_token());
    const TRun reported = view.Reported();
    EXPECT_TRUE(reported.Log.isEmpty() && reported.Boxes.isEmpty() && !reported.Failure);
    EXPECT_TRUE(reported.ButtonEnabled);
    EXPECT_TRUE(install.Fetched().empty());
    EXPECT_FALSE(install.WaitForStarts(1, 1500ms)) << "Sumstone was started";
}

// A Sumstone that could not keep its log across the restart left word of it as it ended: the
// run says so in its log before it starts the new one, once.
TEST_F(UpdateRunTest, ALogTooLargeToKeepIsReportedBeforeSumstoneStartsAgain) {
    TInstall install;
    install.ServeRelease("0.8.1.1", "a.txt\r\n");
    const std::string notKept = PrivateFolder() + "/" + LogNotKeptName;
    WriteBytes(notKept, "");
    const TRun run = RunOver(install);
    EXPECT_EQ(run.Log, CheckedLogWith({"Sumstone's hash log was larger than 16 MiB and could not "
                                       "be kept: Sumstone starts again with an empty log"}));
    EXPECT_FALSE(fs::exists(notKept));
    ASSERT_TRUE(install.WaitForStarts(1));
    EXPECT_EQ(RunOver(install).Log, CheckedLog());
    EXPECT_TRUE(install.WaitForStarts(2));
}

// Releases signed by the real minisign program: a publisher whose key the installation trusts,
// and a stranger.
class SignedUpdateRunTest : public UpdateRunTest {
  protected:
    static void SetUpTestSuite() {
        FKeys = new QTemporaryDir;
        FPublisher = MakeMinisignKey(FKeys->path().toStdString(), "publisher");
        FStranger = MakeMinisignKey(FKeys->path().toStdString(), "stranger");
    }
    static void TearDownTestSuite() { delete FKeys; }
    void SetUp() override {
        UpdateRunTest::SetUp();
        ASSERT_FALSE(FPublisher.Public.empty() || FStranger.Public.empty())
            << "minisign could not make key pairs (scripts/setup installs it)";
    }

    // Serves release 0.9 listing a.txt and b.txt, with sha256sum's manifest of the served files
    // `signed` signed for `release` by `key`, and puts older copies of both in the installation.
    static void ServeSigned(TInstall& install, const QStringList& signed_,
                            const std::string& release = "0.9", bool legacy = false,
                            const TMinisignKey& key = FPublisher) {
        install.ServeRelease("0.9", "a.txt\r\nb.txt\r\n");
        install.Serve("a.txt", "A");
        install.Serve("b.txt", "B");
        WriteBytes(install.M + "a.txt", "old A");
        WriteBytes(install.M + "b.txt", "old B");
        ServeManifest(install, "0.9", signed_, release, legacy, key);
    }
    // Serves, as the manifest of release `served`, sha256sum's manifest of the served files
    // `signed`, signed for `release` by `key`.
    static void ServeManifest(TInstall& install, const std::string& served,
                              const QStringList& signed_, const std::string& release,
                              bool legacy = false, const TMinisignKey& key = FPublisher) {
        const std::string file = install.ServerFolder + "update" + served + ".sha256";
        const std::optional<std::string> manifest =
            Sha256sumManifest(install.ServerFolder, signed_);
        ASSERT_TRUE(manifest) << "no manifest of the served files";
        WriteBytes(file, *manifest);
        ASSERT_TRUE(MinisignFile(key, file, "sumstone-release " + release, legacy));
    }

    static QTemporaryDir* FKeys;
    static TMinisignKey FPublisher, FStranger;
};

QTemporaryDir* SignedUpdateRunTest::FKeys = nullptr;
TMinisignKey SignedUpdateRunTest::FPublisher, SignedUpdateRunTest::FStranger;

TEST_F(SignedUpdateRunTest, OnlyWhatThePublisherSignedForThisReleaseIsInstalled) {
    const QStringList both = {"a.txt", "b.txt"};
    const std::vector<std::string> checked = {"versioninfo.ini", "update0.9.upd",
                                              "update0.9.sha256", "update0.9.sha256.minisig"};
    auto then = [](std::vector<std::string> names, const std::vector<std::string>& more) {
        names.insert(names.end(), more.begin(), more.end());
        return names;
    };
    // The publisher signed b.txt, but the server serves other bytes under its name.
    const auto tampered = [&](TInstall& i) {
        ServeSigned(i, both);
        i.Serve("b.txt", "not what was signed");
    };
    const QStringList updatedBoth = {"Updated a.txt", "Updated b.txt"};
    struct TCase {
        const char* Name;
        std::function<void(TInstall&)> Arrange;
        bool KeySet;
        bool Trusted;       // false: handled as a list not obtained
        QStringList Slots;  // when trusted: the lines that the slots logged
        bool PutBack;       // when trusted: a file failed for what the server sent
        std::vector<std::string> Fetched;
    } cases[] = {
        {"signed, prehashed", [&](TInstall& i) { ServeSigned(i, both); }, true, true, updatedBoth,
         false, then(checked, {"a.txt", "b.txt"})},
        {"signed, legacy", [&](TInstall& i) { ServeSigned(i, both, "0.9", true); }, true, true,
         updatedBoth, false, then(checked, {"a.txt", "b.txt"})},
        {"one listed file tampered",
         tampered,
         true,
         true,
         {"Updated a.txt",
          "Not updated b.txt: its SHA-256 differs from the one the publisher signed"},
         true,
         then(checked, {"a.txt", "b.txt"})},
        // The server's list names a file that the publisher never signed: a release that lacks
        // it at every run does not come back.
        {"listed file missing from the manifest",
         [&](TInstall& i) { ServeSigned(i, {"a.txt"}); },
         true,
         true,
         {"Updated a.txt", "Not updated b.txt: the publisher did not sign it"},
         false,
         then(checked, {"a.txt"})},
        {"signed by a stranger",
         [&](TInstall& i) { ServeSigned(i, both, "0.9", false, FStranger); },
         true,
         false,
         {},
         false,
         checked},
        {"manifest tampered after signing",
         [&](TInstall& i) {
             ServeSigned(i, both);
             const std::string file = i.ServerFolder + "update0.9.sha256";
             std::string manifest = ReadBytes(file);
             manifest[0] = manifest[0] == '0' ? '1' : '0';
             WriteBytes(file, manifest);
         },
         true,
         false,
         {},
         false,
         checked},
        {"manifest signed for another release",
         [&](TInstall& i) { ServeSigned(i, both, "0.8"); },
         true,
         false,
         {},
         false,
         checked},
        {"release not signed",
         [&](TInstall& i) {
             ServeSigned(i, both);
             fs::remove(i.ServerFolder + "update0.9.sha256");
             fs::remove(i.ServerFolder + "update0.9.sha256.minisig");
         },
         true,
         false,
         {},
         false,
         std::vector<std::string>{"versioninfo.ini", "update0.9.upd", "update0.9.sha256"}},
        // No key: the plain run, which fetches no manifest and installs what is served.
        {"no key, file tampered", tampered, false, true, updatedBoth, false,
         std::vector<std::string>{"versioninfo.ini", "update0.9.upd", "a.txt", "b.txt"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TInstall install;
        c.Arrange(install);
        install.SetHost(install.Server->Host(), c.KeySet ? FPublisher.Public : "");

        const TRun run = RunOver(install);

        EXPECT_EQ(install.Fetched(), c.Fetched);
        EXPECT_FALSE(run.ButtonEnabled);
        if (c.Trusted) {
            EXPECT_EQ(run.Log, CheckedLogWith(c.Slots));
            EXPECT_TRUE(run.Boxes.empty());
            EXPECT_EQ(run.List, (QStringList{"a.txt", "b.txt"}));
            EXPECT_EQ(install.Installed("version.ini"),
                      c.PutBack ? InstalledRecord : ServerRecord("0.9"));
            EXPECT_EQ(install.Installed("a.txt"), "A");
            EXPECT_EQ(install.Installed("b.txt"), c.Slots.contains("Updated b.txt")
                                                      ? ReadBytes(install.ServerFolder + "b.txt")
                                                      : "old B");
        } else {
            // As for a list not obtained, with the reason on one line before the box; nothing
            // the server sent for the refused release is kept but its list.
            ASSERT_EQ(run.Log.size(), 6) << run.Log.join('|').toStdString();
            EXPECT_EQ(run.Log.mid(0, 3), CheckStartLog);
            EXPECT_TRUE(run.Log[3].startsWith("Release not signed by the publisher: "))
                << run.Log[3].toStdString();
            EXPECT_EQ(run.Log.mid(4), (QStringList{"Opening Sumstone...", "Close Updater..."}));
            EXPECT_EQ(run.Boxes, QStringList{NoList});
            EXPECT_EQ(run.LogAtBox, std::vector<QStringList>{run.Log.mid(0, 4)});
            EXPECT_TRUE(run.List.isEmpty());
            EXPECT_EQ(install.Installed("version.ini"), InstalledRecord);
            EXPECT_EQ(install.Installed("a.txt"), "old A");
            EXPECT_EQ(install.Installed("b.txt"), "old B");
            EXPECT_EQ(NamesIn(install.U + "updates"), std::set<std::string>{"update0.9.upd"});
        }
        EXPECT_TRUE(install.WaitForStarts(1)) << "Sumstone was not started again";
    }
}

// A file that fails its signed digest is logged with its reason and leaves the release to the
// next run, which installs the genuine file once the server serves it.
TEST_F(SignedUpdateRunTest, TamperedFileIsFetchedAgainOnceTheServerIsRepaired) {
    TInstall install;
    ServeSigned(install, {"a.txt", "b.txt"});
    install.Serve("b.txt", "not what was signed");
    install.SetHost(install.Server->Host(), FPublisher.Public);

    const TRun first = RunOver(install);
    EXPECT_EQ(first.Log, CheckedLogWith({"Updated a.txt",
                                         "Not updated b.txt: its SHA-256 differs from the one the "
                                         "publisher signed"}));
    EXPECT_EQ(install.Installed("b.txt"), "old B");
    EXPECT_EQ(install.Installed("version.ini"), InstalledRecord);

    install.Serve("b.txt", "B");
    ASSERT_TRUE(install.WaitForStarts(1));
    const TRun second = RunOver(install);
    EXPECT_EQ(second.Log, CheckedLog({"a.txt", "b.txt"}));
    EXPECT_EQ(install.Installed("b.txt"), "B");
    EXPECT_EQ(install.Installed("version.ini"), ServerRecord("0.9"));
    EXPECT_TRUE(install.WaitForStarts(2));
}

// What the publisher's script signs for a list that writes a path as dir\file is what the run
// fetches from dir/file and installs.
TEST_F(SignedUpdateRunTest, ReleaseSignedByTheScriptWithABackslashPathIsInstalled) {
    TInstall install;
    install.ServeRelease("0.9", "dir\\b.txt\r\n");
    install.Serve("dir/b.txt", "B");
    fs::create_directory(install.M + "dir");
    ASSERT_TRUE(RunsToSuccess(SUMSTONE_SCRIPTS "sign-release",
                              {QString::fromStdString(install.ServerFolder), "0.9",
                               QString::fromStdString(FPublisher.SecretPath)}));
    install.SetHost(install.Server->Host(), FPublisher.Public);

    const TRun run = RunOver(install);

    EXPECT_EQ(run.Log, CheckedLog({"dir\\b.txt"}));
    EXPECT_EQ(install.Installed("dir/b.txt"), "B");
    EXPECT_EQ(install.Installed("version.ini"), ServerRecord("0.9"));
}

// A server may replay an older release that the publisher once signed; with a key it is refused
// like an unsigned one, without a key it is installed as any other release.
TEST_F(SignedUpdateRunTest, ReplayedOlderReleaseIsRefusedWithAKey) {
    for (const bool keySet : {true, false}) {
        SCOPED_TRACE(keySet ? "with a key" : "without a key");
        TInstall install;
        install.ServeRelease("0.8.1.0", "a.txt\r\n");
        install.Serve("a.txt", "A");
        WriteBytes(install.M + "a.txt", "old A");
        ServeManifest(install, "0.8.1.0", {"a.txt"}, "0.8.1.0");
        install.SetHost(install.Server->Host(), keySet ? FPublisher.Public : "");

        const TRun run = RunOver(install);

        if (keySet) {
            EXPECT_EQ(run.Log,
                      CheckedLogWith({"Release refused: older than the installed 0.8.1.1"}));
            EXPECT_EQ(run.Boxes, QStringList{NoList});
            EXPECT_TRUE(run.List.isEmpty());
            EXPECT_EQ(install.Installed("a.txt"), "old A");
            EXPECT_EQ(install.Installed("version.ini"), InstalledRecord);
            EXPECT_EQ(NamesIn(install.U + "updates"), std::set<std::string>{"update0.8.1.0.upd"});
        } else {
            EXPECT_EQ(run.Log, CheckedLog({"a.txt"}));
            EXPECT_EQ(install.Installed("a.txt"), "A");
            EXPECT_EQ(install.Installed("version.ini"), ServerRecord("0.8.1.0"));
        }
        EXPECT_TRUE(install.WaitForStarts(1)) << "Sumstone was not started again";
    }
}

}  // namespace
