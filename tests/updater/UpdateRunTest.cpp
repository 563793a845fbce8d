// The update run on the offscreen platform: real clicks on the updater window, a real HTTP server
// on 127.0.0.1 serving releases, an installation in a temporary folder, and a stand-in Sumstone
// that runs as a real process, is asked to quit and is started again.
#include "Unit1.h"

#include "Application.h"
#include "Exceptions.h"
#include "FileBytes.h"
#include "Fonts.h"
#include "Minisign.h"
#include "RunSupport.h"
#include "ScriptedDialogs.h"
#include "TestHttpServer.h"
#include "TopWindows.h"
#include "UpdateFiles.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char Prefix[] = "/Sumstone/update/";
const std::string InstalledRecord = "Sumstone\r\nMD5 hash check\r\n0.8.1.1\r\n";

const QString UpToDate = QStringLiteral("Your Sumstone is up-to-date");
const QString NoList = QStringLiteral("Error, we will have it fixed soon.");

// The log of a run that never got the server's record, and the start of every other one.
const QStringList NotFetchedLog = {"Closing Sumstone...", "Sumstone Closed...",
                                   "Opening Sumstone...", "Close Updater..."};
const QStringList CheckStartLog = {"Closing Sumstone...", "Sumstone Closed...",
                                   "Checking for updates..."};

// The log of a run that checked and fetched `updated` (in slot order) before it ended.
QStringList CheckedLog(const QStringList& updated = {}) {
    QStringList log = CheckStartLog;
    for (const QString& path : updated) log << "Updated " + path;
    return log << "Opening Sumstone..."
               << "Close Updater...";
}

std::string ServerRecord(const std::string& release) {
    return "Sumstone\r\nMD5 hash check\r\n" + release + "\r\n";
}

std::optional<std::string> ReadIfFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in || fs::is_directory(path)) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

QStringList Lines(const QPlainTextEdit* field) {
    const QString text = field->toPlainText();
    return text.isEmpty() ? QStringList() : text.split('\n');
}

// An installation in a fresh folder and the update server that serves its releases: M holds
// version.ini and the stand-in Sumstone, U = M/Update holds updates/ and the update-host setting
// (pointing at the server), and the server's folder is served below "/Sumstone/update/".
class TInstall {
  public:
    // Served over https with `tls`, where given.
    explicit TInstall(std::optional<TTlsIdentity> tls = std::nullopt) {
        EXPECT_TRUE(FRoot.isValid());
        const std::string root = FRoot.path().toStdString();
        M = root + "/M/";
        U = M + "Update/";
        ServerFolder = root + "/server/";
        fs::create_directories(U + "updates");
        fs::create_directories(ServerFolder);
        WriteBytes(M + "version.ini", InstalledRecord);
        const QString sumstone = QString::fromStdString(M + "Sumstone");
        EXPECT_TRUE(QFile::copy(QStringLiteral(UPDATER_STAND_IN), sumstone));
        QFile::setPermissions(sumstone, QFile::permissions(sumstone) | QFile::ExeOwner);
        Server = std::make_unique<TTestHttpServer>(ServerFolder, Prefix, std::move(tls));
        SetHost(Server->Host());
    }
    ~TInstall() {
        // A run that reached its end started a stand-in that may not have noted it yet.
        EXPECT_TRUE(WaitForStarts(FExpectedStarts)) << "a started Sumstone never came up";
        EndStandIns();
    }
    TInstall(const TInstall&) = delete;
    TInstall& operator=(const TInstall&) = delete;

    void SetHost(const std::string& host, const std::string& publicKey = "") {
        WriteBytes(UpdateHostSettingPath(U),
                   "UpdateHost=" + host + "\r\n" +
                       (publicKey.empty() ? "" : "PublicKey=" + publicKey + "\r\n"));
    }
    // Puts `bytes` on the server as `name` (a path below the update base URL).
    void Serve(const std::string& name, const std::string& bytes) {
        fs::create_directories(fs::path(ServerFolder + name).parent_path());
        WriteBytes(ServerFolder + name, bytes);
    }
    // Puts a server version record naming `release` and that release's file list on the server.
    void ServeRelease(const std::string& release, const std::string& list) {
        Serve("versioninfo.ini", ServerRecord(release));
        Serve("update" + release + ".upd", list);
    }

    std::optional<std::string> Installed(const std::string& name) const {
        return ReadIfFile(M + name);
    }
    // The names asked of the server, in order, without the base URL's path.
    std::vector<std::string> Fetched() const {
        std::vector<std::string> names;
        for (const THttpRequest& request : Server->Requests()) {
            const bool below = request.Target.rfind(Prefix, 0) == 0;
            names.push_back(below ? request.Target.substr(sizeof Prefix - 1) : request.Target);
        }
        return names;
    }

    // The stand-ins that noted `what` ("started", "quit", "timeout"), by process id, in order.
    std::vector<pid_t> StandIns(const std::string& what) const {
        std::vector<pid_t> pids;
        std::istringstream log(ReadIfFile(M + "stand-in.log").value_or(""));
        std::string note;
        pid_t pid;
        while (log >> note >> pid)
            if (note == what) pids.push_back(pid);
        return pids;
    }
    // True once `count` stand-ins have started; false when that does not happen in `wait`.
    bool WaitForStarts(size_t count, std::chrono::milliseconds wait = 10s) const {
        const auto end = std::chrono::steady_clock::now() + wait;
        for (;;) {
            if (StandIns("started").size() >= count) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(20ms);
        }
    }

    // Counts a stand-in started by a run or by the test, to be ended with the installation.
    void ExpectStart() { ++FExpectedStarts; }

    std::string M, U, ServerFolder;
    std::unique_ptr<TTestHttpServer> Server;

  private:
    std::vector<pid_t> Unended() const {
        std::set<pid_t> ended;
        for (const char* what : {"quit", "timeout"})
            for (pid_t pid : StandIns(what)) ended.insert(pid);
        std::vector<pid_t> unended;
        for (pid_t pid : StandIns("started"))
            if (!ended.count(pid)) unended.push_back(pid);
        return unended;
    }
    // Asks every stand-in still running to quit, the way a run does, and kills what does not.
    void EndStandIns() {
        for (int attempt = 0; attempt < 250 && !Unended().empty(); ++attempt) {
            PostQuit("Sumstone");
            std::this_thread::sleep_for(20ms);
        }
        for (pid_t pid : Unended()) ::kill(pid, SIGKILL);
    }

    QTemporaryDir FRoot;
    size_t FExpectedStarts = 0;
};

// Records every box, and for each message box the log as it stood when the box came up.
class TRunDialogs : public TScriptedDialogs {
  public:
    void ShowMessage(const QString& text) override {
        TScriptedDialogs::ShowMessage(text);
        LogAtBox.push_back(Log != nullptr ? Lines(Log) : QStringList());
    }
    const QPlainTextEdit* Log = nullptr;
    std::vector<QStringList> LogAtBox;
};

// What a window shows after its run.
struct TRun {
    QStringList Log;
    QStringList List;
    bool ButtonEnabled = true;
};

class UpdateRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FSession.Valid());
        ASSERT_TRUE(FRefused.Valid());
        SetApplicationTitle(QStringLiteral("Sumstone Updater"));
        RegisterWindowFont();
    }

    // Opens a new updater window over `install`, runs `beforeClick`, clicks "Check for
    // updates" with the mouse and returns what the window shows then. FDialogs holds the boxes
    // of the run alone.
    TRun Click(TInstall& install, const std::function<void()>& beforeClick = {}) {
        FDialogs.Boxes.clear();
        TForm1 form(install.U);
        EXPECT_TRUE(FDialogs.Boxes.empty()) << "the installed record did not load";
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        if (beforeClick) beforeClick();
        FDialogs.Boxes.clear();
        FDialogs.LogAtBox.clear();
        FDialogs.Log = form.LogMemo;
        QTest::mouseClick(form.updatebutton, Qt::LeftButton);
        FDialogs.Log = nullptr;
        // The button goes off at the run's last step, which starts Sumstone again.
        if (!form.updatebutton->isEnabled()) install.ExpectStart();
        return {Lines(form.LogMemo), Lines(form.UpdateList), form.updatebutton->isEnabled()};
    }

    // The message boxes of the last run, by text; a box of another kind fails the test.
    QStringList Messages() const {
        QStringList texts;
        for (const TRecordedBox& box : FDialogs.Boxes) {
            EXPECT_EQ(box.Kind, TRecordedBox::Message) << box.Text.toStdString();
            EXPECT_EQ(box.Caption, "Sumstone Updater");
            texts << box.Text;
        }
        return texts;
    }

    TPrivateSession FSession;
    TRefusedPort FRefused;
    TRunDialogs FDialogs;
};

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
         NotFetchedLog,
         {},
         std::vector<std::string>{},
         {}},
        {"server record missing",
         [](TInstall&) {},
         NotFetchedLog,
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
         CheckedLog(),
         {NoList},
         std::vector<std::string>{"versioninfo.ini", "update0.9.upd"},
         {}},
        {"folder updates missing",
         [](TInstall& i) {
             i.ServeRelease("0.9", "a.txt\r\n");
             i.Serve("a.txt", "A");
             fs::remove(i.U + "updates");
         },
         CheckedLog(),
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
         NotFetchedLog,
         {},
         std::vector<std::string>{"versioninfo.ini"},
         {}},
        {"list past the limit",
         [](TInstall& i) {
             i.ServeRelease("0.9", "a.txt\r\n" + std::string(64 * 1024, 'x'));
             i.Serve("a.txt", "A");
         },
         CheckedLog(),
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
        {"update",
         [](TInstall& i) {
             i.ServeRelease("0.9", "a.txt\r\nsub/b.txt\r\n");
             i.Serve("a.txt", "A");
             i.Serve("sub/b.txt", "B");
             fs::create_directory(i.M + "sub");
         },
         CheckedLog({"a.txt", "sub/b.txt"}),
         {},
         std::vector<std::string>{"versioninfo.ini", "update0.9.upd", "a.txt", "sub/b.txt"},
         {"a.txt", "sub/b.txt"}},
    };
    for (const TOutcome& outcome : outcomes) {
        SCOPED_TRACE(outcome.Name);
        TInstall install;
        outcome.Arrange(install);
        const TRun run = Click(install);

        EXPECT_EQ(run.Log, outcome.Log);
        EXPECT_EQ(Messages(), outcome.Boxes);
        // Each box came after "Checking for updates..." and before "Opening Sumstone...".
        for (const QStringList& log : FDialogs.LogAtBox) EXPECT_EQ(log, CheckStartLog);
        if (outcome.Fetched) {
            EXPECT_EQ(install.Fetched(), *outcome.Fetched);
        }
        EXPECT_EQ(run.List, outcome.List);
        const bool updated = !outcome.List.isEmpty();
        EXPECT_EQ(install.Installed("version.ini"),
                  updated ? ServerRecord("0.9") : InstalledRecord);
        EXPECT_EQ(install.Installed("a.txt"),
                  updated ? std::optional<std::string>("A") : std::nullopt);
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
    fs::create_symlink(install.M + "version.ini", install.ServerFolder + "record-at-fetch.txt");

    const TRun run = Click(install);

    EXPECT_EQ(run.Log, CheckedLog({"record-at-fetch.txt"}));
    EXPECT_TRUE(FDialogs.Boxes.empty());
    const std::string rewritten = "Sumstone\r\nMD5 hash check\r\n0.9";
    EXPECT_EQ(install.Installed("record-at-fetch.txt"), rewritten)
        << "a listed file was fetched before the installed record was rewritten";
    EXPECT_EQ(install.Installed("version.ini"), rewritten);
}

TEST_F(UpdateRunTest, FailedFileIsSkippedAndTheNextRunFindsTheReleaseInstalled) {
    TInstall install;
    install.ServeRelease("0.9", "a.txt\r\nb.txt\r\nc.txt\r\n");
    install.Serve("a.txt", "A");
    install.Serve("c.txt", "C");  // b.txt is not on the server

    const TRun first = Click(install);
    EXPECT_EQ(first.Log, CheckedLog({"a.txt", "c.txt"}));
    EXPECT_TRUE(FDialogs.Boxes.empty());
    EXPECT_EQ(install.Fetched(), (std::vector<std::string>{"versioninfo.ini", "update0.9.upd",
                                                           "a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(install.Installed("c.txt"), "C");

    // The file is there now, but the record already names the release: nothing is fetched.
    // The Sumstone that the first run started is up by then, and the second run replaces it.
    install.Serve("b.txt", "B");
    ASSERT_TRUE(install.WaitForStarts(1));
    const TRun second = Click(install);
    EXPECT_EQ(second.Log, CheckedLog());
    EXPECT_EQ(Messages(), QStringList{UpToDate});
    EXPECT_TRUE(second.List.isEmpty());
    EXPECT_EQ(install.Installed("b.txt"), std::nullopt);
    EXPECT_TRUE(install.WaitForStarts(2));
}

TEST_F(UpdateRunTest, TwelveLinesAreShownAndTheFirstTenFetched) {
    TInstall install;
    QStringList names;
    std::string list;
    std::vector<std::string> fetched = {"versioninfo.ini", "update0.9.upd"};
    for (int i = 1; i <= 12; ++i) {
        const std::string name = "f" + std::to_string(100 + i).substr(1) + ".txt";
        names << QString::fromStdString(name);
        list += name + "\r\n";
        install.Serve(name, name);
        if (i <= 10) fetched.push_back(name);
    }
    install.ServeRelease("0.9", list);

    const TRun run = Click(install);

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

        const TRun run = Click(install);

        EXPECT_EQ(run.List, (QStringList{QString::fromLocal8Bit(first), "b.txt"}));
        EXPECT_EQ(run.Log, CheckedLog({"b.txt"}));
        EXPECT_EQ(install.Fetched(),
                  (std::vector<std::string>{"versioninfo.ini", "update0.9.upd", "b.txt"}));
        EXPECT_EQ(install.Installed("b.txt"), "B");
    }
}

// "\" in a listed path separates folders: the file is fetched and stored below its folder.
TEST_F(UpdateRunTest, BackslashInAListedPathSeparatesFolders) {
    TInstall install;
    install.ServeRelease("0.9", "dir\\b.txt\r\n");
    install.Serve("dir/b.txt", "B");
    fs::create_directory(install.M + "dir");

    const TRun run = Click(install);

    EXPECT_EQ(run.Log, CheckedLog({"dir\\b.txt"}));
    EXPECT_EQ(install.Fetched(),
              (std::vector<std::string>{"versioninfo.ini", "update0.9.upd", "dir/b.txt"}));
    EXPECT_EQ(install.Installed("dir/b.txt"), "B");
    EXPECT_FALSE(fs::exists(install.M + "dir\\b.txt"));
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

        const TRun run = Click(install, [&] { c.Spoil(record); });

        ASSERT_EQ(FDialogs.Boxes.size(), 1u);
        const TRecordedBox& box = FDialogs.Boxes[0];
        EXPECT_EQ(box.Kind, TRecordedBox::Failure);
        EXPECT_EQ(box.Caption, "Sumstone Updater");
        const QString start =
            QString::fromStdString("Cannot create file \"" + DisplayPath(record) + "\". ");
        EXPECT_TRUE(box.Text.startsWith(start) && box.Text.size() > start.size() + 1 &&
                    box.Text.endsWith('.'))
            << box.Text.toStdString();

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
        EXPECT_EQ(names, (std::set<std::string>{"Sumstone", "Update", "version.ini"}));
        EXPECT_FALSE(install.WaitForStarts(1, 1500ms)) << "Sumstone was started";
    }
}

// The running Sumstone is asked to quit and a new one runs after the run, also when the old one
// ends only a while after the request (busy with a large file): the run waits for it, so the new
// one is not refused as a second instance.
TEST_F(UpdateRunTest, RunningSumstoneQuitsAndANewOneStarts) {
    for (const char* quitDelayMs : {"0", "2000"}) {
        SCOPED_TRACE(std::string("Sumstone ends ") + quitDelayMs + " ms after the request");
        TInstall install;
        install.SetHost(FRefused.Host());  // whether there is an update does not matter here
        WriteBytes(install.M + "quit-delay-ms", quitDelayMs);
        QProcess running;
        running.start(QString::fromStdString(install.M + "Sumstone"), {});
        ASSERT_TRUE(running.waitForStarted(10000));
        install.ExpectStart();
        ASSERT_TRUE(install.WaitForStarts(1));
        const pid_t first = static_cast<pid_t>(running.processId());
        ASSERT_EQ(install.StandIns("started"), std::vector<pid_t>{first});

        const TRun run = Click(install);

        EXPECT_EQ(run.Log, NotFetchedLog);
        ASSERT_TRUE(running.waitForFinished(10000)) << "Sumstone did not end on the quit request";
        EXPECT_EQ(running.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(running.exitCode(), 0);
        EXPECT_EQ(install.StandIns("quit"), std::vector<pid_t>{first});

        ASSERT_TRUE(install.WaitForStarts(2)) << "Sumstone was not started again";
        EXPECT_EQ(install.StandIns("refused"), std::vector<pid_t>{})
            << "the new Sumstone found the old one still running";
        const pid_t second = install.StandIns("started")[1];
        EXPECT_NE(second, first);
        EXPECT_EQ(::kill(second, 0), 0) << "the new Sumstone is not running";
        EXPECT_TRUE(FindTopWindow("Sumstone"));
    }
}

TEST_F(UpdateRunTest, FileThatCannotBeStoredIsPassedOver) {
    TInstall install;
    install.ServeRelease("0.9", "missing/a.txt\r\nb.txt\r\n");
    install.Serve("missing/a.txt", "A");
    install.Serve("b.txt", "B");

    const TRun run = Click(install);

    EXPECT_EQ(run.Log, CheckedLog({"b.txt"}));
    EXPECT_TRUE(FDialogs.Boxes.empty());
    EXPECT_FALSE(fs::exists(install.M + "missing")) << "the run made a folder";
    EXPECT_EQ(install.Installed("b.txt"), "B");
    EXPECT_EQ(install.Installed("version.ini"), ServerRecord("0.9"));
    EXPECT_FALSE(run.ButtonEnabled);
    EXPECT_TRUE(install.WaitForStarts(1)) << "Sumstone was not started again";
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
        running.start(QString::fromStdString(install.M + "Sumstone"), {});
        ASSERT_TRUE(running.waitForStarted(10000));
        install.ExpectStart();
        ASSERT_TRUE(install.WaitForStarts(1));

        const TRun run = Click(install);

        ASSERT_EQ(FDialogs.Boxes.size(), 1u);
        EXPECT_EQ(FDialogs.Boxes[0].Kind, TRecordedBox::Failure);
        EXPECT_EQ(FDialogs.Boxes[0].Caption, "Sumstone Updater");
        const QString box =
            QString::fromStdString(c.Box).arg(QString::fromStdString(DisplayPath(setting)));
        EXPECT_TRUE(FDialogs.Boxes[0].Text.startsWith(box)) << FDialogs.Boxes[0].Text.toStdString();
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

TEST_F(UpdateRunTest, HttpsHostServesTheWholeRelease) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TTestCertificates certificates(folder.path().toStdString());
    ::setenv("SSL_CERT_FILE", certificates.AuthorityFile.c_str(), 1);
    {
        TInstall install(certificates.Server);
        ASSERT_EQ(install.Server->Host().rfind("https://", 0), 0u);
        install.ServeRelease("0.9", "a.txt\r\n");
        install.Serve("a.txt", "A");

        const TRun run = Click(install);

        EXPECT_EQ(run.Log, CheckedLog({"a.txt"}));
        EXPECT_TRUE(FDialogs.Boxes.empty());
        EXPECT_EQ(install.Installed("a.txt"), "A");
        EXPECT_EQ(install.Installed("version.ini"), ServerRecord("0.9"));
    }
    ::unsetenv("SSL_CERT_FILE");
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
        QProcess sha256sum;
        sha256sum.setWorkingDirectory(QString::fromStdString(install.ServerFolder));
        sha256sum.start(QStringLiteral("sha256sum"), signed_);
        ASSERT_TRUE(sha256sum.waitForFinished(10000) && sha256sum.exitCode() == 0);
        const std::string file = install.ServerFolder + "update0.9.sha256";
        WriteBytes(file, sha256sum.readAllStandardOutput().toStdString());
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
    struct TCase {
        const char* Name;
        std::function<void(TInstall&)> Arrange;
        bool KeySet;
        bool Trusted;         // false: handled as a list not obtained
        QStringList Updated;  // when trusted
        std::vector<std::string> Fetched;
    } cases[] = {
        {"signed, prehashed",
         [&](TInstall& i) { ServeSigned(i, both); },
         true,
         true,
         {"a.txt", "b.txt"},
         then(checked, {"a.txt", "b.txt"})},
        {"signed, legacy",
         [&](TInstall& i) { ServeSigned(i, both, "0.9", true); },
         true,
         true,
         {"a.txt", "b.txt"},
         then(checked, {"a.txt", "b.txt"})},
        {"one listed file tampered",
         tampered,
         true,
         true,
         {"a.txt"},
         then(checked, {"a.txt", "b.txt"})},
        {"listed file missing from the manifest",
         [&](TInstall& i) { ServeSigned(i, {"a.txt"}); },
         true,
         true,
         {"a.txt"},
         then(checked, {"a.txt"})},
        {"signed by a stranger",
         [&](TInstall& i) { ServeSigned(i, both, "0.9", false, FStranger); },
         true,
         false,
         {},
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
         checked},
        {"manifest signed for another release",
         [&](TInstall& i) { ServeSigned(i, both, "0.8"); },
         true,
         false,
         {},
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
         std::vector<std::string>{"versioninfo.ini", "update0.9.upd", "update0.9.sha256"}},
        // No key: the plain run, which fetches no manifest and installs what is served.
        {"no key, file tampered",
         tampered,
         false,
         true,
         {"a.txt", "b.txt"},
         std::vector<std::string>{"versioninfo.ini", "update0.9.upd", "a.txt", "b.txt"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TInstall install;
        c.Arrange(install);
        install.SetHost(install.Server->Host(), c.KeySet ? FPublisher.Public : "");

        const TRun run = Click(install);

        EXPECT_EQ(install.Fetched(), c.Fetched);
        EXPECT_FALSE(run.ButtonEnabled);
        if (c.Trusted) {
            EXPECT_EQ(run.Log, CheckedLog(c.Updated));
            EXPECT_TRUE(FDialogs.Boxes.empty());
            EXPECT_EQ(run.List, (QStringList{"a.txt", "b.txt"}));
            EXPECT_EQ(install.Installed("version.ini"), ServerRecord("0.9"));
            EXPECT_EQ(install.Installed("a.txt"), "A");
            const bool bUpdated = c.Updated.contains("b.txt");
            EXPECT_EQ(install.Installed("b.txt"),
                      bUpdated ? ReadBytes(install.ServerFolder + "b.txt") : "old B");
        } else {
            // As for a list not obtained, with the reason on one line before the box.
            ASSERT_EQ(run.Log.size(), 6) << run.Log.join('|').toStdString();
            EXPECT_EQ(run.Log.mid(0, 3), CheckStartLog);
            EXPECT_TRUE(run.Log[3].startsWith("Release not signed by the publisher: "))
                << run.Log[3].toStdString();
            EXPECT_EQ(run.Log.mid(4), (QStringList{"Opening Sumstone...", "Close Updater..."}));
            EXPECT_EQ(Messages(), QStringList{NoList});
            EXPECT_TRUE(run.List.isEmpty());
            EXPECT_EQ(install.Installed("version.ini"), InstalledRecord);
            EXPECT_EQ(install.Installed("a.txt"), "old A");
            EXPECT_EQ(install.Installed("b.txt"), "old B");
        }
        EXPECT_TRUE(install.WaitForStarts(1)) << "Sumstone was not started again";
    }
}

}  // namespace
