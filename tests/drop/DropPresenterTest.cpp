// The drop's rules as tables against a recording view, with no widget and no QApplication: the
// order of a drop, the boxes of each intake, cancel, the lists that wait, a checksum list's
// verdicts and tally, and the progress on a clock that the test steps. Real digest sessions on
// real files; these tests also run under ThreadSanitizer (scripts/test --tsan).
#include "drop/DropPresenter.h"

#include "digest/HashFile.h"
#include "drop/SessionReaper.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/PathForm.h"
#include "support/FileBytes.h"
#include "support/FinishCountingTap.h"
#include "support/TempFolder.h"

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using TEvents = std::vector<std::string>;

// Far longer than any wait here takes on a loaded machine: reached only when the code is wrong.
constexpr auto Patience = 60s;

const std::string DigestOfEmpty = "D41D8CD98F00B204E9800998ECF8427E";
const std::string DigestOfAbc = "900150983CD24FB0D6963F7D28E17F72";
const std::string DigestOfAbd = "4911E516E5AA21D327512E0C8B197616";
const std::string DigestOfMessageDigest = "F96B697D7CB7938D525A2F31AAF161D0";
const std::string Sha256OfAbc = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
const std::string Sha256OfAbd = "A52D159F262B2C6DDB724A61840BEFC36EB30C88877A4030B65CBE86298449C9";
const std::string Box103 = "box Error #103 - Make sure you are not choosing a folder.";
const std::string Box104 = "box Error #104 - Could not get hash information.";

// The three log lines of a file's entry, and the digest the field then shows.
TEvents Entry(const std::string& path, const std::string& digest, const std::string& mark) {
    return {"log Checked the file: " + path, "log MD5 hash: " + digest,
            "log ------------------------------", "digest " + digest + " " + mark};
}

TEvents operator+(TEvents a, const TEvents& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The window's message loop as the presenter meets it: calls posted from any thread (a worker's
// wake-up, the presenter's own), run in order on the test's thread, and calls posted for later,
// run when the test steps the loop or when it waits for nothing else.
class TLoop : public TDropLoop {
  public:
    void Post(std::function<void()> call) override {
        if (std::this_thread::get_id() != FThread) ++PostsFromOtherThreads;
        {
            std::lock_guard lock(FLock);
            FPosted.push_back(std::move(call));
        }
        FChanged.notify_all();
    }
    void PostAfter(std::chrono::milliseconds, std::function<void()> call) override {
        std::lock_guard lock(FLock);
        FLater.push_back(std::move(call));
    }

    // Runs the calls posted for later so far, as if their time had come.
    void Step() {
        std::deque<std::function<void()>> due;
        {
            std::lock_guard lock(FLock);
            due.swap(FLater);
        }
        for (const std::function<void()>& call : due) call();
    }

    // Runs posted calls until `done` holds with none left, stepping the loop whenever nothing
    // else comes; false after Patience.
    bool RunUntil(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + Patience;
        std::unique_lock lock(FLock);
        for (;;) {
            if (FPosted.empty()) {
                lock.unlock();
                const bool finished = done();
                lock.lock();
                if (finished && FPosted.empty()) return true;
                // A worker's wake-up is awaited a moment before the later calls run, so that a
                // wait for a worker does not spin on them.
                if (!FChanged.wait_for(lock, 1ms, [&] { return !FPosted.empty(); })) {
                    if (std::chrono::steady_clock::now() > end) return false;
                    lock.unlock();
                    Step();
                    lock.lock();
                    continue;
                }
            }
            std::function<void()> call = std::move(FPosted.front());
            FPosted.pop_front();
            lock.unlock();
            call();
            lock.lock();
        }
    }

    // Calls posted from threads other than the test's: the workers' wake-ups.
    std::atomic<int> PostsFromOtherThreads{0};

  private:
    const std::thread::id FThread = std::this_thread::get_id();
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<std::function<void()>> FPosted;
    std::deque<std::function<void()>> FLater;
};

// A clock that moves only when the test steps it.
class TSteppedClock : public TDropClock {
  public:
    std::chrono::steady_clock::time_point Now() override { return At; }
    std::chrono::steady_clock::time_point At{};
};

// Records what the presenter shows, in order, and answers its questions as a window would.
class TRecordingView : public TDropView {
  public:
    TExpectation Expectation() override { return Expected; }
    bool ModalUp() override { return Modal; }
    bool QuitRequested() override { return Quit; }
    void ShowBusy(bool busy) override { Events.push_back(busy ? "busy" : "free"); }
    void CloseWindow() override { Events.push_back("close"); }
    void Log(const std::string& line) override {
        Events.push_back("log " + line);
        ++FQueued;
    }
    void WriteLog() override { FWritten += std::exchange(FQueued, 0); }
    void ShowDigest(const std::string& digest, const TCheck& check) override {
        const char* mark = check.Verdict == TVerdict::Match      ? "green"
                           : check.Verdict == TVerdict::Mismatch ? "red"
                                                                 : "plain";
        Events.push_back("digest " + digest + " " + mark);
        FProgressShown = false;
        Verdict = mark;
        Hover = CheckText(check);
    }
    void ShowVerdict(TVerdict verdict, const std::string& text) override {
        Verdict = verdict == TVerdict::Match      ? "green"
                  : verdict == TVerdict::Mismatch ? "red"
                                                  : "plain";
        Hover = text;
    }
    void MarkEntry(TVerdict verdict) override {
        Marks.push_back(verdict == TVerdict::Match ? "green" : "red");
    }
    void ShowProgress(int64_t percent) override {
        Events.push_back("progress " + std::to_string(percent) + "%");
        FProgressShown = true;
    }
    // As the field does: only a progress shown since the last digest is put back.
    void PutBackField() override {
        if (std::exchange(FProgressShown, false)) Events.push_back("put back");
    }
    void ShowMessage(const std::string& text) override {
        Events.push_back("box " + text);
        UnwrittenAtBoxes.push_back(FQueued);
        if (DuringBox) DuringBox(text);
    }
    void ShowWarning(const std::string& text) override {
        Events.push_back("warning box " + text);
        UnwrittenAtBoxes.push_back(FQueued);
        if (DuringBox) DuringBox(text);
    }
    void ShowFailure(std::exception_ptr failure) override {
        try {
            RethrowAsException(failure);
        } catch (const Exception& e) {
            Events.push_back("failure box " + e.Message());
        }
    }

    TExpectation Expected;
    bool Modal = false;
    bool Quit = false;
    // Runs while a box is up, as the box's own loop would run what comes meanwhile.
    std::function<void(const std::string& text)> DuringBox;

    TEvents Events;
    std::string Verdict;  // the field's colour, as the last digest and verdict left it
    std::string Hover;    // the mark's hover text, as the last digest and verdict left it
    std::vector<std::string> Marks;     // the colours of the log's entries marked, in order
    std::vector<int> UnwrittenAtBoxes;  // log lines queued but not yet written at each box

  private:
    int FQueued = 0;
    int FWritten = 0;
    bool FProgressShown = false;
};

// Releases a file that a test holds back, once.
class TGate {
  public:
    void Open() {
        {
            std::lock_guard lock(FLock);
            FOpen = true;
        }
        FChanged.notify_all();
    }
    // Waits until open, or until `stop` is requested when `stop` is given.
    void Pass(std::stop_token stop = {}) {
        std::unique_lock lock(FLock);
        FChanged.wait(lock, stop, [&] { return FOpen; });
    }

  private:
    std::mutex FLock;
    std::condition_variable_any FChanged;
    bool FOpen = false;
};

class DropPresenterTest : public ::testing::Test {
  protected:
    std::string MakeFile(const std::string& name, const std::string& bytes) {
        const std::string path = Folder.PathOf(name);
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string MakeFolder(const std::string& name) {
        std::filesystem::create_directory(Folder.PathOf(name));
        return Folder.PathOf(name);
    }

    // Runs the loop until the presenter is free and nothing is left to run.
    void RunUntilFree() {
        EXPECT_TRUE(Loop.RunUntil([&] { return !Presenter.Busy(); })) << "the files never ended";
    }
    // Hashes `paths` as an intake and runs the loop until the presenter is free.
    void Hash(const std::vector<std::string>& paths,
              TDropPresenter::TIntake intake = TDropPresenter::TIntake::Drop) {
        EXPECT_TRUE(Presenter.Start(paths, intake));
        RunUntilFree();
    }
    // Steps the clock to `ms` after the start and the loop, so that the presenter looks whether
    // progress is due.
    void ProgressAt(int ms) {
        Clock.At = std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(ms);
        Loop.Step();
    }

    TTempFolder Folder;
    TLoop Loop;
    TSteppedClock Clock;
    TSessionReaper Reaper;
    TRecordingView View;
    TDropPresenter Presenter{View, Loop, Clock, Reaper};
};

// The first file is held back until the later ones that open were read whole: still every file
// shows in drop order, a failed file's boxes at its place, each box after the log was written
// with the entries before it, the field with the digest before each failure.
TEST_F(DropPresenterTest, ADropShowsItsFilesInOrderWhenLaterOnesFinishFirst) {
    const std::string held = MakeFile("held", "abc");
    const std::string folder = MakeFolder("a folder");
    const std::string empty = MakeFile("empty", "");
    const std::string missing = Folder.PathOf("missing");
    const std::string last = MakeFile("last", "message digest");
    std::atomic<int> finished{0};
    TDigestSession::TOptions options;
    options.NewTap = [&](size_t, auto&) { return std::make_unique<TFinishCountingTap>(finished); };
    options.Hold = [&](size_t index, std::stop_token stop) {
        while (index == 0 && finished.load() < 2 && !stop.stop_requested())
            std::this_thread::sleep_for(1ms);
    };
    Presenter.SetDigestOptions(options);

    Hash({held, folder, empty, missing, last});

    EXPECT_EQ(View.Events,
              (TEvents{"busy"} + Entry(held, DigestOfAbc, "plain") + TEvents{Box103, Box104} +
               Entry(empty, DigestOfEmpty, "plain") + TEvents{Box103, Box104} +
               Entry(last, DigestOfMessageDigest, "plain") + TEvents{"free"}));
    EXPECT_EQ(View.UnwrittenAtBoxes, std::vector<int>({0, 0, 0, 0}));
    EXPECT_GT(Loop.PostsFromOtherThreads.load(), 0) << "no worker woke the window";
}

// A failed file's boxes by how it came and how it failed: Open File shows #103 for a file that
// cannot be opened and the failure box for any other failure; a drop shows #103 and #104, or
// #104 alone, and goes on with the next file.
TEST_F(DropPresenterTest, EachIntakeShowsAFailedFilesBoxes) {
    using enum TDropPresenter::TIntake;
    const std::string folder = MakeFolder("folder");
    const std::string abc = MakeFile("abc", "abc");
    // Opens, but its first page is never mapped: the read fails.
    const std::string unreadable = "/proc/self/mem";
    std::string readFailure;
    try {
        HashFile(unreadable);
    } catch (const EDigestOpenError&) {
        FAIL() << "opening " << unreadable << " failed; this test needs a file that opens";
    } catch (const Exception& e) {
        readFailure = "failure box " + e.Message();
    }
    ASSERT_FALSE(readFailure.empty()) << "reading " << unreadable << " did not fail";

    const struct {
        const char* Name;
        TDropPresenter::TIntake Intake;
        std::vector<std::string> Paths;
        TEvents Shown;
    } cases[] = {
        {"Open File, a folder", OpenFile, {folder}, {Box103}},
        {"Open File, a missing file", OpenFile, {Folder.PathOf("missing")}, {Box103}},
        {"Open File, a failed read", OpenFile, {unreadable}, {readFailure}},
        {"a drop, a folder then a file",
         Drop,
         {folder, abc},
         TEvents{Box103, Box104} + Entry(abc, DigestOfAbc, "plain")},
        {"a drop, a failed read", Drop, {unreadable}, {Box104}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        View.Events.clear();
        Hash(c.Paths, c.Intake);
        EXPECT_EQ(View.Events, TEvents{"busy"} + c.Shown + TEvents{"free"});
    }
}

// An intake of no files is refused: the session would never call back for it.
TEST_F(DropPresenterTest, AnIntakeOfNoFilesIsRefused) {
    EXPECT_FALSE(Presenter.Start({}, TDropPresenter::TIntake::Drop));
    EXPECT_FALSE(Presenter.Busy());
    EXPECT_TRUE(View.Events.empty());
}

// A cancel stops the files and shows nothing more of them: at once when no box is up (the
// progress put back first), after the box when one is, the hover then naming the file that got
// no digest and those skipped after it; a quit request during a box does the same, silently. A
// close asked for meanwhile comes once the files have ended.
TEST_F(DropPresenterTest, ACancelShowsNothingMoreAndEndsOnceNoBoxIsUp) {
    const std::string abc = MakeFile("abc", "abc");
    const std::string folder = MakeFolder("folder");
    TDigestSession::TOptions holdFirst;
    holdFirst.Hold = [](size_t index, std::stop_token stop) {
        TGate never;
        if (index == 0) never.Pass(stop);
    };
    Presenter.SetDigestOptions(holdFirst);

    // Escape while the first file is held, its progress showing.
    ASSERT_TRUE(Presenter.Start({abc, abc}, TDropPresenter::TIntake::Drop));
    ProgressAt(300);
    Presenter.Cancel();
    EXPECT_FALSE(Presenter.Busy());
    RunUntilFree();
    EXPECT_EQ(View.Events, (TEvents({"busy", "progress 0%", "put back", "free"})));
    EXPECT_EQ(View.Hover, "Cancelled: abc and the file after it were not hashed");

    const struct {
        const char* Name;
        std::function<void()> DuringBox;
        TEvents Shown;
        std::string Hover;
    } cases[] = {
        {"Escape during the box",
         [&] { Presenter.Cancel(); },
         {Box103, "free"},
         "Cancelled: abc was not hashed"},
        {"a quit request during the box", [&] { View.Quit = true; }, {Box103, "free"}, ""},
        {"the close mark during the box",
         [&] { Presenter.CloseWhenFree(); },
         {Box103, "free", "close"},
         "Cancelled: abc was not hashed"},
    };
    Presenter.SetDigestOptions({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        View.Events.clear();
        View.Quit = false;
        bool acted = false;
        View.DuringBox = [&](const std::string&) {
            if (!std::exchange(acted, true)) c.DuringBox();
        };
        Hash({folder, abc});
        EXPECT_EQ(View.Events, TEvents{"busy"} + c.Shown);
        EXPECT_EQ(View.Hover, c.Hover);
    }
}

// Each intake starts from no verdict: after a list not wholly matched, a list that names no
// file, or a drop whose only file fails, leaves the field with no colour and no hover.
TEST_F(DropPresenterTest, EachIntakeStartsFromNoVerdict) {
    MakeFile("b.iso", "abd");
    const std::string bad = MakeFile("bad.sha256", Sha256OfAbc + "  b.iso\n");
    const std::string empty = MakeFile("empty.sha256", "# nothing\n");
    const std::string folder = MakeFolder("folder");
    const struct {
        const char* Name;
        std::function<void()> Start;
    } cases[] = {
        {"a list that names no file", [&] { ASSERT_TRUE(Presenter.StartCheck(empty)); }},
        {"a drop of a folder",
         [&] { ASSERT_TRUE(Presenter.Start({folder}, TDropPresenter::TIntake::Drop)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(Presenter.StartCheck(bad));
        RunUntilFree();
        EXPECT_EQ(View.Verdict, "red");
        EXPECT_EQ(View.Hover, "Does not match the SHA-256 hash listed for b.iso in bad.sha256: " +
                                  Sha256OfAbc + "; this file's SHA-256 hash: " + Sha256OfAbd);
        c.Start();
        RunUntilFree();
        EXPECT_EQ(View.Verdict, "plain");
        EXPECT_EQ(View.Hover, "");
    }
}

// Lists given while the window is busy wait, and follow in the order given once it is free:
// behind the files being hashed and their boxes, and behind a modal window, looked at again
// later. None starts once a quit was requested.
TEST_F(DropPresenterTest, ListsGivenWhileTheWindowIsBusyWaitTheirTurn) {
    const std::string folder = MakeFolder("folder");
    const std::string abc = MakeFile("abc", "abc");
    const std::string empty = MakeFile("empty", "");
    View.DuringBox = [&](const std::string& text) {
        if (text != Box103.substr(4)) return;
        Presenter.HashWhenFree({abc});
        Presenter.HashWhenFree({empty});
        Presenter.HashWhenFree({abc});
    };
    Hash({folder});
    EXPECT_EQ(View.Events,
              (TEvents{"busy", Box103, Box104, "free", "busy"} + Entry(abc, DigestOfAbc, "plain") +
               TEvents{"free", "busy"} + Entry(empty, DigestOfEmpty, "plain") +
               TEvents{"free", "busy"} + Entry(abc, DigestOfAbc, "plain") + TEvents{"free"}));

    View.Events.clear();
    View.DuringBox = nullptr;
    View.Modal = true;
    Presenter.HashWhenFree({abc});
    Loop.Step();  // the presenter looks again later, the modal window still up
    EXPECT_FALSE(Presenter.Busy());
    EXPECT_TRUE(View.Events.empty());
    View.Modal = false;
    Loop.Step();
    RunUntilFree();
    EXPECT_EQ(View.Events, (TEvents{"busy"} + Entry(abc, DigestOfAbc, "plain") + TEvents{"free"}));

    View.Events.clear();
    View.Quit = true;
    Presenter.HashWhenFree({abc});
    EXPECT_FALSE(Presenter.Busy());
    EXPECT_TRUE(View.Events.empty());
}

// Against a checksum list each file's verdict is by its name and the list's algorithm, and the
// mismatch's hover gives the file's own digest; the field's colour is the drop's verdict (red
// once any file shown did not match, green only when every checked file matched), its hover the
// drop summed up, and each checked entry of the log is marked. The log's lines are the same
// whatever the verdicts.
TEST_F(DropPresenterTest, AChecksumListGivesEachFileItsVerdictAndTheDropOne) {
    const std::string a = MakeFile("a.iso", "abc");
    const std::string b = MakeFile("b.iso", "abd");  // damaged
    const std::string c = MakeFile("c.txt", "abc");  // not listed
    const std::string d = MakeFile("d.iso", "abc");
    View.Expected = TExpectation::FromText(Sha256OfAbc + "  a.iso\n" + Sha256OfAbc +
                                           " *b.iso\nSHA256 (d.iso) = " + Sha256OfAbc + "\n");
    const struct {
        std::vector<std::string> Paths;
        std::string Verdict;
        std::vector<std::string> Marks;
        std::string Hover;
    } cases[] = {
        {{a}, "green", {"green"}, "Matches the SHA-256 hash listed for a.iso (on the clipboard)"},
        {{b},
         "red",
         {"red"},
         "Does not match the SHA-256 hash listed for b.iso (on the clipboard): " + Sha256OfAbc +
             "; this file's SHA-256 hash: " + Sha256OfAbd},
        {{c}, "plain", {}, "The checksum list (on the clipboard) does not name c.txt"},
        {{b, a},
         "red",
         {"red", "green"},
         "1 of 2 files match the checksum list (on the clipboard); 1 does not match: b.iso"},
        {{a, b},
         "red",
         {"green", "red"},
         "1 of 2 files match the checksum list (on the clipboard); 1 does not match: b.iso"},
        {{a, c},
         "green",
         {"green"},
         "1 of 2 files match the checksum list (on the clipboard); 1 is not listed: c.txt"},
        {{a, b, c, d},
         "red",
         {"green", "red", "green"},
         "2 of 4 files match the checksum list (on the clipboard); 1 does not match: b.iso; 1 is "
         "not listed: c.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Hover);
        View.Events.clear();
        View.Marks.clear();
        Hash(c.Paths);
        size_t logged = 0;
        for (const std::string& event : View.Events) logged += event.rfind("log ", 0) == 0;
        EXPECT_EQ(logged, 3 * c.Paths.size());
        EXPECT_EQ(View.Verdict, c.Verdict);
        EXPECT_EQ(View.Marks, c.Marks);
        EXPECT_EQ(View.Hover, c.Hover);
    }

    // Cancelled after a match and a mismatch were shown: the drop is red, the rest unshown.
    TDigestSession::TOptions holdThird;
    holdThird.Hold = [](size_t index, std::stop_token stop) {
        TGate never;
        if (index == 2) never.Pass(stop);
    };
    // One file at a time per worker: a lane worker runs a file's hold before it steps the files
    // already in its lanes, so the first two could wait behind the third's hold.
    holdThird.Lanes = 1;
    Presenter.SetDigestOptions(holdThird);
    View.Marks.clear();
    ASSERT_TRUE(Presenter.Start({a, b, d}, TDropPresenter::TIntake::Drop));
    EXPECT_TRUE(Loop.RunUntil([&] { return View.Marks.size() == 2; }));
    Presenter.Cancel();
    RunUntilFree();
    EXPECT_EQ(View.Verdict, "red");
    EXPECT_EQ(View.Marks, (std::vector<std::string>{"green", "red"}));
}

// A published hash: every file of the drop against it, summed up once there are several.
TEST_F(DropPresenterTest, APublishedHashGivesTheDropOneVerdict) {
    const std::string a = MakeFile("a", "abc");
    const std::string b = MakeFile("b", "abd");
    View.Expected = TExpectation::FromText("SHA-256: " + Sha256OfAbc);
    Hash({b, a});
    EXPECT_EQ(View.Verdict, "red");
    EXPECT_EQ(
        View.Hover,
        "1 of 2 files match the expected SHA-256 hash (on the clipboard); 1 does not match: b");
    View.Expected = TExpectation(*ParsePublishedHash(Sha256OfAbc), TExpectedFrom::Typed);
    Hash({a});
    EXPECT_EQ(View.Verdict, "green");
    EXPECT_EQ(View.Hover, "Matches the expected SHA-256 hash (typed)");
}

// Checking a list file: every file it names, in its order and from its folder, in one intake;
// a missing one shows no box and counts; one box sums up a list not wholly matched. Lists given
// while the window is busy wait their turn; a list that cannot be read, or names nothing, says
// so and the next one follows.
TEST_F(DropPresenterTest, AListFileChecksTheFilesItNames) {
    MakeFolder("dl");
    MakeFolder("dl/sub");
    const std::string good = MakeFile("dl/sub/good.iso", "abc");
    MakeFile("dl/sub/bad.iso", "abd");
    const std::string blank = MakeFile("dl/sub/with blank.iso", "abc");
    const std::string slash = MakeFile("dl/sub/back\\slash", "abc");
    const std::string list = MakeFile(
        "dl/SHA256SUMS", Sha256OfAbc + "  sub/good.iso\n" + Sha256OfAbc + " *sub/bad.iso\n" +
                             Sha256OfAbc + "  sub/missing.iso\n" + Sha256OfAbc +
                             "  sub/with blank.iso\n\\" + Sha256OfAbc + "  sub/back\\\\slash\n");
    const std::string allGood = MakeFile(
        "dl/sub/good.sha256", Sha256OfAbc + "  good.iso\n" + Sha256OfAbc + "  ./with blank.iso\n");
    const std::string empty = MakeFile("dl/empty.md5", "# nothing\n");

    // Results that come together show together: the field takes only the last of them.
    const auto withoutDigests = [&] {
        TEvents events;
        for (const std::string& event : View.Events)
            if (event.rfind("digest ", 0) != 0) events.push_back(event);
        return events;
    };
    const auto logged = [](const std::string& path, const std::string& digest) {
        TEvents entry = Entry(path, digest, "");
        entry.pop_back();
        return entry;
    };
    ASSERT_TRUE(Presenter.StartCheck(list));
    RunUntilFree();
    const std::string summary =
        "3 of 5 files match SHA256SUMS; 1 does not match: sub/bad.iso; 1 is missing: "
        "sub/missing.iso";
    const std::string bad = Folder.PathOf("dl/sub/bad.iso");
    EXPECT_EQ(withoutDigests(),
              (TEvents{"busy"} + logged(good, DigestOfAbc) + logged(bad, DigestOfAbd) +
               logged(blank, DigestOfAbc) + logged(slash, DigestOfAbc) +
               TEvents{"warning box " + summary, "free"}));
    EXPECT_EQ(View.Marks, (std::vector<std::string>{"green", "red", "green", "green"}));
    EXPECT_EQ(View.Verdict, "red");
    EXPECT_EQ(View.Hover, summary);

    // Behind files being hashed: each list in turn, a list wholly matched without a box; those
    // that start nothing say why.
    View.Events.clear();
    View.Marks.clear();
    Presenter.HashWhenFree({good});
    Presenter.CheckWhenFree({Folder.PathOf("dl/nowhere.md5"), empty, allGood});
    RunUntilFree();
    EXPECT_EQ(withoutDigests(),
              (TEvents{"busy"} + logged(good, DigestOfAbc) +
               TEvents{"free", "busy", Box103, "free", "busy",
                       "box empty.md5 names no file to check", "free", "busy"} +
               logged(good, DigestOfAbc) + logged(blank, DigestOfAbc) + TEvents{"free"}));
    EXPECT_EQ(View.Marks, (std::vector<std::string>{"green", "green"}));
    EXPECT_EQ(View.Verdict, "green");
    EXPECT_EQ(View.Hover, "All 2 files match good.sha256");
}

// A list longer than the limit is checked as far as the limit, and the summary says that the
// rest was not: its box comes up although every file checked matched.
TEST_F(DropPresenterTest, ACheckAgainstAListCutAtTheLimitSaysSo) {
    const std::string good = MakeFile("good.iso", "abc");
    MakeFile("past.iso", "abd");
    std::string text = Sha256OfAbc + "  good.iso\n";
    text += std::string(ExpectationTextLimit, '#') + "\n" + Sha256OfAbc + "  past.iso\n";
    const std::string list = MakeFile("long.sha256", text);
    ASSERT_TRUE(Presenter.StartCheck(list));
    RunUntilFree();
    const std::string summary =
        "1 of 1 file matches long.sha256; only the first 4 MiB of the list were read: files it "
        "names past them were not checked";
    ASSERT_FALSE(View.Events.empty());
    EXPECT_EQ(View.Events[View.Events.size() - 2], "warning box " + summary);
    EXPECT_EQ(View.Marks, std::vector<std::string>{"green"});
}

// With nothing expected, a list beside the file counts: the strongest that names it, named in
// the hover; a file with no list beside it is plain.
TEST_F(DropPresenterTest, AListBesideTheFileCountsWhenNothingIsExpected) {
    const std::string a = MakeFile("a.iso", "abc");
    const std::string b = MakeFile("b.iso", "abd");
    MakeFolder("other");
    const std::string c = MakeFile("other/c.iso", "abc");
    MakeFile("MD5SUMS", DigestOfAbc + "  a.iso\n" + DigestOfAbc + "  b.iso\n");
    MakeFile("a.iso.sha256", Sha256OfAbc + "\n");
    Hash({a});
    EXPECT_EQ(View.Verdict, "green");
    EXPECT_EQ(View.Hover, "Matches the SHA-256 hash listed for a.iso in a.iso.sha256");
    Hash({b});
    EXPECT_EQ(View.Verdict, "red");
    EXPECT_EQ(View.Hover, "Does not match the MD5 hash listed for b.iso in MD5SUMS: " +
                              DigestOfAbc + "; this file's MD5 hash: " + DigestOfAbd);
    View.Events.clear();
    Hash({c});
    EXPECT_EQ(View.Events, TEvents{"busy"} + Entry(c, DigestOfAbc, "plain") + TEvents{"free"});
}

// Progress shows once the file shown next has kept the window waiting 300 ms, then every 250
// ms, in percent of the bytes digested; the next file starts the wait afresh. A file that fails
// puts back what the field showed before; a digest replaces it.
TEST_F(DropPresenterTest, ProgressShowsAfterAWhileThenFourTimesASecond) {
    const std::string first = MakeFile("first", "abc");
    const std::string second = MakeFile("second", "abc");
    TGate gates[2];
    std::atomic<int> entered{0}, passed{0};
    TDigestSession::TOptions options;
    options.Workers = 1;
    // A digest that has done a quarter of its file until its gate opens.
    options.Digest = [&](const std::string& path, const TDigestWatch& watch) -> std::string {
        watch.Size->store(400);
        watch.Digested->store(100);
        ++entered;
        gates[path == second].Pass(watch.Stop);
        ++passed;
        if (path == second) throw EDigestOpenError("cannot open");
        return DigestOfAbc;
    };
    Presenter.SetDigestOptions(options);
    ASSERT_TRUE(Presenter.Start({first, second}, TDropPresenter::TIntake::Drop));
    while (entered.load() < 1) std::this_thread::sleep_for(1ms);

    const struct {
        int At;  // ms after the start
        TEvents Shown;
    } steps[] = {
        {0, {}},
        {299, {}},
        {300, {"progress 25%"}},
        {549, {}},
        {550, {"progress 25%"}},
        {700, {}},
        {800, {"progress 25%"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.At);
        View.Events.clear();
        ProgressAt(step.At);
        EXPECT_EQ(View.Events, step.Shown);
    }

    // The first file's digest at 1000 ms: the second file waits afresh from there.
    Clock.At = std::chrono::steady_clock::time_point{} + 1000ms;
    gates[0].Open();
    EXPECT_TRUE(Loop.RunUntil([&] { return passed.load() == 1 && View.Events.size() > 4; }));
    while (entered.load() < 2) std::this_thread::sleep_for(1ms);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.At + 1000);
        View.Events.clear();
        ProgressAt(step.At + 1000);
        EXPECT_EQ(View.Events, step.Shown);
    }
    View.Events.clear();
    gates[1].Open();
    RunUntilFree();
    EXPECT_EQ(View.Events, (TEvents({"put back", Box103, Box104, "free"})));
}

// A cancel never waits for a read that no stop ends, a file's by a worker or a checksum list's:
// the presenter is free at once and the reaper destroys what read once the read lets go.
TEST_F(DropPresenterTest, ACancelNeverWaitsForAReadThatBlocks) {
    const std::string abc = MakeFile("abc", "abc");
    const std::string list = MakeFile("abc.md5", DigestOfAbc + "  abc\n");
    for (const bool check : {false, true}) {
        SCOPED_TRACE(check ? "a checksum list's read" : "a file's read");
        View.Events.clear();
        TGate read;
        std::atomic<bool> reading{false}, returned{false};
        // Deaf to the stop, as a read of a stalled file is.
        const auto blockedRead = [&] {
            reading = true;
            read.Pass();
            returned = true;
        };
        TDigestSession::TOptions options;
        options.Digest = [&](const std::string&, const TDigestWatch&) -> std::string {
            blockedRead();
            return DigestOfAbc;
        };
        Presenter.SetDigestOptions(check ? TDigestSession::TOptions{} : options);
        Presenter.SetListReader([&, check](const std::string& path, size_t limit) {
            if (check) blockedRead();
            return ReadFileStart(path, limit);
        });
        // Should the start or the cancel wait for the read, the read lets go after a while and the
        // test fails rather than hangs.
        const std::jthread letGo([&](std::stop_token stop) {
            std::mutex lock;
            std::unique_lock held(lock);
            std::condition_variable_any().wait_for(held, stop, 10s, [] { return false; });
            read.Open();
        });

        ASSERT_TRUE(check ? Presenter.StartCheck(list)
                          : Presenter.Start({abc}, TDropPresenter::TIntake::Drop));
        while (!reading) std::this_thread::sleep_for(1ms);
        const auto before = std::chrono::steady_clock::now();
        Presenter.CloseWhenFree();
        const auto took = std::chrono::steady_clock::now() - before;
        EXPECT_FALSE(Presenter.Busy());
        EXPECT_FALSE(returned) << "the start or the cancel waited for the read";
        EXPECT_EQ(View.Events, (TEvents({"busy", "free"})));
        std::cout << "[ MEASURED ] the cancel returned after "
                  << std::chrono::duration<double, std::milli>(took).count()
                  << " ms, the read still blocked\n";

        read.Open();
        Reaper.Wait();
        EXPECT_TRUE(returned);
        RunUntilFree();
        EXPECT_EQ(View.Events, (TEvents({"busy", "free", "close"}))) << "a late result was shown";
        Presenter.SetListReader({});
    }
}

// What a list beside a file says is found on the worker and comes with the file's result: a
// read of the list beside another file of the folder that blocks (a stalled share) keeps the
// window from nothing, neither showing the file's verdict nor a cancel.
TEST_F(DropPresenterTest, AListBesideAFileThatBlocksNeverKeepsTheWindowWaiting) {
    const std::string a = MakeFile("a.iso", "abc");
    const std::string b = MakeFile("b.iso", "abc");
    MakeFile("a.iso.md5", DigestOfAbc + "\n");
    MakeFile("b.iso.md5", DigestOfAbc + "\n");
    TGate read;
    std::atomic<bool> aListRead{false}, bListReading{false}, returned{false};
    Presenter.SetBesideReader([&](const std::string& path, size_t limit) {
        const bool stalls = PathName(path) == "b.iso.md5";
        if (stalls) {
            // Deaf to the stop, as a read of a stalled file is.
            bListReading = true;
            read.Pass();
            returned = true;
        }
        std::optional<std::string> text = ReadFileStart(path, limit);
        if (!stalls) aListRead = true;
        return text;
    });
    TDigestSession::TOptions options;
    options.Workers = 2;
    options.Lanes = 1;
    // b's list is read once a's was, so a's result is ready while b's read blocks.
    options.Hold = [&](size_t index, std::stop_token stop) {
        while (index == 1 && !aListRead && !stop.stop_requested()) std::this_thread::sleep_for(1ms);
    };
    Presenter.SetDigestOptions(options);
    // Should the window wait for the read after all, the read lets go after a while and the test
    // fails rather than hangs.
    const std::jthread letGo([&](std::stop_token stop) {
        std::mutex lock;
        std::unique_lock held(lock);
        std::condition_variable_any().wait_for(held, stop, 10s, [] { return false; });
        read.Open();
    });

    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(Presenter.Start({a, b}, TDropPresenter::TIntake::Drop));
    while (!bListReading) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(Loop.RunUntil([&] { return View.Verdict == "green"; }));
    Presenter.Cancel();
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_FALSE(Presenter.Busy());
    EXPECT_FALSE(returned) << "the window waited for the read of a list beside a file";
    EXPECT_EQ(View.Events, TEvents{"busy"} + Entry(a, DigestOfAbc, "green") + TEvents{"free"});
    EXPECT_EQ(
        View.Hover,
        "Matches the MD5 hash listed for a.iso in a.iso.md5. Cancelled: b.iso was not hashed");
    std::cout << "[ MEASURED ] the verdict shown and the cancel done after "
              << std::chrono::duration<double, std::milli>(took).count() << " ms\n";

    read.Open();
    Reaper.Wait();
    EXPECT_TRUE(returned);
    RunUntilFree();
}

// The log's text as the window saves it, an entry per file with the digest it was logged with.
std::string LogOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string log = "a note of the user's\r\n";
    for (const auto& [path, digest] : entries)
        log += "Checked the file: " + path + "\r\nMD5 hash: " + digest + "\r\n" +
               std::string(30, '-') + "\r\n";
    return log;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Save Log's SHA-256 list: the logged files read again beside the window, each listed with its
// SHA-256 digest as sha256sum writes it while its MD5 is the logged one; a file changed or gone
// since (or unreadable now) is left out, one box names them, and neither the log nor the field
// shows anything.
TEST_F(DropPresenterTest, ASha256ListListsTheLoggedFilesThatAreUnchanged) {
    MakeFolder("sub");
    const std::string abc = MakeFile("sub/a b.iso", "abc");
    const std::string changed = MakeFile("changed.iso", "abd");
    const std::string gone = Folder.PathOf("gone.iso");
    // A file beside the folder the list goes into is named by its full path.
    const std::string outside =
        (std::filesystem::temp_directory_path() / ("sumstone-outside-" + std::to_string(getpid())))
            .string();
    WriteBytes(outside, "abc");
    const std::string log = LogOf({{abc, DigestOfAbc},
                                   {changed, DigestOfAbc},
                                   {gone, DigestOfAbc},
                                   {outside, Lower(DigestOfAbc)},
                                   // opens, but its first page is never mapped: the read fails
                                   {"/proc/self/mem", DigestOfAbc}});

    ASSERT_TRUE(Presenter.StartSha256List(Folder.PathOf("sums"), log));
    EXPECT_FALSE(Presenter.StartSha256List(Folder.PathOf("again"), log)) << "taken while busy";
    RunUntilFree();
    std::filesystem::remove(outside);

    EXPECT_EQ(View.Events, (TEvents{"busy",
                                    "box 2 of 5 files are listed in sums.sha256; 1 changed since "
                                    "it was logged: changed.iso; 1 is missing: gone.iso; 1 could "
                                    "not be read: /proc/self/mem",
                                    "free"}));
    EXPECT_EQ(ReadBytes(Folder.PathOf("sums.sha256")),
              Lower(Sha256OfAbc) + "  sub/a b.iso\n" + Lower(Sha256OfAbc) + "  " + outside + "\n");
    EXPECT_FALSE(std::filesystem::exists(Folder.PathOf("again.sha256")));

    // Named with the ending, the list keeps the name; with every file unchanged, no box.
    View.Events.clear();
    ASSERT_TRUE(
        Presenter.StartSha256List(Folder.PathOf("one.sha256"), LogOf({{abc, DigestOfAbc}})));
    RunUntilFree();
    EXPECT_EQ(View.Events, (TEvents{"busy", "free"}));
    EXPECT_EQ(ReadBytes(Folder.PathOf("one.sha256")), Lower(Sha256OfAbc) + "  sub/a b.iso\n");
}

// A cancel while the files are read again writes nothing, and the field gets back what the
// progress replaced; a list that cannot be written shows the failure box; a log without entries
// gives an empty list at once.
TEST_F(DropPresenterTest, ASha256ListIsWrittenOnlyWhenItsFilesWereAllRead) {
    const std::string abc = MakeFile("abc", "abc");
    TDigestSession::TOptions holdFirst;
    holdFirst.Hold = [](size_t index, std::stop_token stop) {
        TGate never;
        if (index == 0) never.Pass(stop);
    };
    Presenter.SetDigestOptions(holdFirst);
    ASSERT_TRUE(Presenter.StartSha256List(Folder.PathOf("sums"), LogOf({{abc, DigestOfAbc}})));
    ProgressAt(300);
    Presenter.Cancel();
    RunUntilFree();
    EXPECT_EQ(View.Events, (TEvents{"busy", "progress 0%", "put back", "free"}));
    EXPECT_FALSE(std::filesystem::exists(Folder.PathOf("sums.sha256")));

    Presenter.SetDigestOptions({});
    View.Events.clear();
    const std::string target = Folder.PathOf("no folder/sums.sha256");
    ASSERT_TRUE(Presenter.StartSha256List(target, LogOf({{abc, DigestOfAbc}})));
    RunUntilFree();
    ASSERT_EQ(View.Events.size(), 3u);
    EXPECT_TRUE(View.Events[1].starts_with("failure box Cannot create file \"" +
                                           DisplayPath(target) + "\"."))
        << View.Events[1];

    View.Events.clear();
    ASSERT_TRUE(Presenter.StartSha256List(Folder.PathOf("empty"), "only a note\r\n"));
    EXPECT_FALSE(Presenter.Busy());
    EXPECT_TRUE(View.Events.empty());
    EXPECT_TRUE(std::filesystem::exists(Folder.PathOf("empty.sha256")));
    EXPECT_EQ(ReadBytes(Folder.PathOf("empty.sha256")), "");
}

}  // namespace
