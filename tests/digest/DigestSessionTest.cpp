// The digest session on real files: results in the order given whatever order the workers end
// in, a bound on the results waiting, and a cancel that stops busy workers and lets go of every
// file. These tests also run under ThreadSanitizer (scripts/test --tsan).
#include "digest/DigestSession.h"

#include "digest/HashFile.h"
#include "digest/Md5Lanes.h"
#include "platform/Cores.h"
#include "platform/Exceptions.h"
#include "support/Sanitizers.h"
#include "support/TempFolder.h"

#include <dirent.h>
#include <limits.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Far longer than any wait here takes on a loaded machine: reached only when the code is wrong.
constexpr auto Patience = 60s;

const std::string DigestOfEmpty = "D41D8CD98F00B204E9800998ECF8427E";
const std::string DigestOfAbc = "900150983CD24FB0D6963F7D28E17F72";

// Takes a session's results on this thread as its ready calls announce them.
class TTaker {
  public:
    TDigestSession::TReady Ready() {
        return [this] {
            std::lock_guard lock(FLock);
            ++FCalls;
            FChanged.notify_all();
        };
    }

    // The next result, waiting for a ready call when none is there; nothing after Patience.
    std::optional<TFileDigest> Next(TDigestSession& session) {
        std::unique_lock lock(FLock);
        for (;;) {
            const int calls = FCalls;
            lock.unlock();
            if (std::optional<TFileDigest> result = session.TakeNext()) return result;
            if (session.WatchForNext()) {
                lock.lock();
                continue;
            }
            lock.lock();
            if (!FChanged.wait_for(lock, Patience, [&] { return FCalls != calls; })) return {};
        }
    }

  private:
    std::mutex FLock;
    std::condition_variable FChanged;
    int FCalls = 0;
};

// Counts the files whose bytes were read whole.
class TCountingTap : public TByteTap {
  public:
    explicit TCountingTap(std::atomic<size_t>& finished) : FFinished(finished) {}
    void Feed(const unsigned char*, size_t count) override { FBytes += count; }
    // Gives the count in the SHA-1 slot, as a tap of that kind would give its digest there.
    TDigestTexts Finish() override {
        ++FFinished;
        FFinished.notify_all();
        TDigestTexts texts;
        texts[static_cast<size_t>(TDigestKind::Sha1)] = std::to_string(FBytes);
        return texts;
    }

  private:
    std::atomic<size_t>& FFinished;
    size_t FBytes = 0;
};

// Waits until `condition` holds; false after Patience.
template <class Condition>
bool WaitUntil(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + Patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The descriptors of this process that name a file below `folder`.
int OpenBelow(const std::string& folder) {
    int count = 0;
    DIR* fds = opendir("/proc/self/fd");
    while (dirent* entry = readdir(fds)) {
        char target[PATH_MAX];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t n = readlink(link.c_str(), target, sizeof target);
        if (n > 0 && std::string(target, static_cast<size_t>(n)).starts_with(folder + "/")) ++count;
    }
    closedir(fds);
    return count;
}

// This process's resident memory in KiB.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long value = 0;
        if (key == "VmRSS:" && status >> value) return value;
    }
    return -1;
}

class DigestSessionTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(FDir.Valid()); }

    std::string Folder() const { return FDir.Path(); }
    std::string MakeFile(const std::string& name, const std::string& bytes) {
        const std::string path = Folder() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string MakeSparse(const std::string& name, int64_t size) {
        const std::string path = MakeFile(name, "");
        EXPECT_EQ(truncate(path.c_str(), size), 0);
        return path;
    }

  private:
    TTempFolder FDir;
};

// The first file is held back until every later one was read whole, so the workers end in the
// reverse of the order given; results still come in the order given, the first one first,
// each with its outcome: a digest, an open failure (a folder, a missing file), the tap's say.
TEST_F(DigestSessionTest, ResultsComeInTheOrderGivenWhenLaterFilesFinishFirst) {
    const std::vector<std::string> paths = {
        MakeFile("held", "abc"), Folder(), MakeFile("empty", ""), Folder() + "/missing",
        MakeFile("abc", "abc"),
    };
    std::atomic<size_t> finished{0};
    std::atomic<bool> released{false};
    TDigestSession::TOptions options;
    options.NewTap = [&](size_t, auto&) { return std::make_unique<TCountingTap>(finished); };
    options.Hold = [&](size_t index, std::stop_token stop) {
        if (index != 0) return;
        // The later files that open are read whole; the two that cannot open never are.
        while (finished.load() < 2 && !stop.stop_requested()) std::this_thread::sleep_for(1ms);
        released = true;
    };
    TTaker taker;
    TDigestSession session(paths, taker.Ready(), options);

    const struct {
        TFileDigest::TOutcome Outcome;
        std::string Text, Tapped;
    } expected[] = {
        {TFileDigest::TOutcome::Digest, DigestOfAbc, "3"},
        {TFileDigest::TOutcome::OpenFailed, "", ""},
        {TFileDigest::TOutcome::Digest, DigestOfEmpty, "0"},
        {TFileDigest::TOutcome::OpenFailed, "", ""},
        {TFileDigest::TOutcome::Digest, DigestOfAbc, "3"},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        std::optional<TFileDigest> result = taker.Next(session);
        ASSERT_TRUE(result) << "no result in time";
        if (i == 0) {
            EXPECT_TRUE(released) << "the first result came before its file was read";
        }
        EXPECT_EQ(result->Index, i);
        EXPECT_EQ(result->Outcome, expected[i].Outcome);
        EXPECT_EQ(result->Text, expected[i].Text);
        EXPECT_EQ(DigestText(result->Extra, TDigestKind::Sha1), expected[i].Tapped);
        if (result->Outcome == TFileDigest::TOutcome::OpenFailed) {
            EXPECT_THROW(std::rethrow_exception(result->Failure), EDigestOpenError);
        }
    }
    EXPECT_TRUE(session.Done());
    EXPECT_FALSE(session.TakeNext());
}

// What the tap maker found out about each file on the worker comes with that file's result,
// whether the file was digested in the lanes (no tap), alone (a tap) or failed to open.
TEST_F(DigestSessionTest, WhatTheTapMakerFoundComesWithEachResult) {
    std::vector<std::string> paths;
    for (int i = 0; i < 40; ++i) paths.push_back(MakeFile("file" + std::to_string(i), "abc"));
    paths[7] = Folder();
    std::atomic<size_t> finished{0};
    for (const int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        TDigestSession::TOptions options;
        options.Workers = workers;
        options.NewTap = [&](size_t index,
                             std::shared_ptr<const void>& found) -> std::unique_ptr<TByteTap> {
            found = std::make_shared<const size_t>(index);
            if (index % 3 == 0) return std::make_unique<TCountingTap>(finished);
            return nullptr;
        };
        TTaker taker;
        TDigestSession session(paths, taker.Ready(), options);
        for (size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(i);
            std::optional<TFileDigest> result = taker.Next(session);
            ASSERT_TRUE(result) << "no result in time";
            EXPECT_EQ(result->Outcome,
                      i == 7 ? TFileDigest::TOutcome::OpenFailed : TFileDigest::TOutcome::Digest);
            ASSERT_TRUE(result->Found);
            EXPECT_EQ(*std::static_pointer_cast<const size_t>(result->Found), i);
        }
    }
}

// Results that nobody takes pile up only to a fixed bound, then the workers wait; taken, the
// 20,000 files of the drop come through in order with memory as flat as at the start.
TEST_F(DigestSessionTest, MemoryStaysFlatOverTwentyThousandFiles) {
    constexpr size_t Files = 20'000;
    std::vector<std::string> paths;
    for (size_t i = 0; i < Files; ++i) paths.push_back(MakeFile(std::to_string(i), "abc"));
    // Counted as the workers claim them: no tap, so the files go through the lanes.
    std::atomic<size_t> claimed{0};
    TDigestSession::TOptions options;
    options.Hold = [&](size_t, std::stop_token) { ++claimed; };
    TTaker taker;
    const long residentBefore = ResidentKiB();
    TDigestSession session(paths, taker.Ready(), options);

    ASSERT_TRUE(WaitUntil([&] { return claimed.load() >= 64; }));
    // Given time to run on, the workers stop at the bound all the same.
    std::this_thread::sleep_for(300ms);
    const size_t waiting = claimed.load();
    EXPECT_LT(waiting, 2'000u) << "the results waiting grow with the drop";

    long residentMost = ResidentKiB();
    for (size_t i = 0; i < Files; ++i) {
        std::optional<TFileDigest> result = taker.Next(session);
        ASSERT_TRUE(result) << "no result " << i << " in time";
        ASSERT_EQ(result->Index, i);
        ASSERT_EQ(result->Text, DigestOfAbc);
        if (i % 1'000 == 0) residentMost = std::max(residentMost, ResidentKiB());
    }
    EXPECT_TRUE(session.Done());
    if (!UnderThreadSanitizer) {
        EXPECT_LT(residentMost - residentBefore, 16 * 1024) << "KiB more than before the session";
    }
}

// A cancel stops the workers promptly, hands out no more results and leaves no file open,
// wherever it finds them: busy on long files, holding a file before it opens, or between two
// files; digesting one file at a time or two at once in lanes. No worker claims a file (holds
// it or opens it) once the cancel was asked.
TEST_F(DigestSessionTest, ACancelStopsBusyWorkersAndLetsGoOfEveryFile) {
    std::vector<std::string> longFiles;
    for (int i = 0; i < 4; ++i)
        longFiles.push_back(MakeSparse("long" + std::to_string(i), int64_t{1} << 40));
    const std::string abc = MakeFile("abc", "abc");
    const struct {
        const char* Name;
        std::vector<std::string> Paths;
        int Workers;
        int Claims, LanesClaims;   // files claimed once busy: one at a time, two lanes a worker
        bool HoldUntilStop;        // each hold lasts until the stop
        bool ReadyWaitsForCancel;  // the first ready call lasts until the cancel
    } cases[] = {
        {"busy on long files", longFiles, 2, 2, 4, false, false},
        // A worker in its hold claims nothing more, lanes or not.
        {"holding files before they open", {abc, abc, abc, abc}, 2, 2, 2, true, false},
        {"between two files", {abc, abc, abc}, 1, 1, 2, false, true},
    };
    for (const int lanes : {1, 2}) {
        const bool inLanes = lanes > 1 && Md5LanesChosen();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (inLanes ? ", in lanes" : ", one at a time"));
            std::atomic<int> holds{0};
            std::atomic<bool> readied{false}, cancelled{false};
            TDigestSession::TOptions options;
            options.Workers = c.Workers;
            options.Lanes = lanes;
            options.Hold = [&](size_t, std::stop_token stop) {
                ++holds;
                while (c.HoldUntilStop && !stop.stop_requested()) std::this_thread::sleep_for(1ms);
            };
            TDigestSession::TReady ready = [&] {
                if (!c.ReadyWaitsForCancel || readied.exchange(true)) return;
                WaitUntil([&] { return cancelled.load(); });
            };
            auto session = std::make_unique<TDigestSession>(c.Paths, ready, options);
            const int claims = inLanes ? c.LanesClaims : c.Claims;
            ASSERT_TRUE(WaitUntil([&] {
                return holds.load() == claims && (!c.ReadyWaitsForCancel || readied.load()) &&
                       (c.HoldUntilStop || c.ReadyWaitsForCancel ||
                        session->NextProgress().Digested > 0);
            }));

            const auto asked = std::chrono::steady_clock::now();
            session->Cancel();
            cancelled = true;
            EXPECT_FALSE(session->TakeNext());
            session.reset();
            // Generous against a loaded machine: the workers must not go on digesting.
            if (!UnderThreadSanitizer) {
                EXPECT_LT(std::chrono::steady_clock::now() - asked, 2s);
            }
            EXPECT_EQ(OpenBelow(Folder()), 0);
            EXPECT_EQ(holds.load(), claims) << "a file was claimed after the cancel";
        }
    }
}

// However many workers a session has against its files, each file is digested once and the
// results come in the order given; a session never runs more workers than files, runs as many
// as asked, and one of its own choosing runs a few for small files and grows for large ones, to
// as many as fill their lanes and at most one per core it may run on.
TEST_F(DigestSessionTest, WorkersFollowTheFilesAndKeepTheirOrder) {
    const int cores = UsableCores();
    std::vector<std::string> small, large;
    for (int i = 0; i < 100; ++i) small.push_back(MakeFile("small" + std::to_string(i), "abc"));
    // Sparse: each takes a worker long enough to be worth another, and costs no disk.
    for (int i = 0; i < 64; ++i)
        large.push_back(MakeSparse("large" + std::to_string(i), int64_t{1} << 20));
    const std::string digestOfMiB = HashFile(large[0]);
    const auto first = [](const std::vector<std::string>& paths, size_t n) {
        return std::vector<std::string>(paths.begin(), paths.begin() + static_cast<long>(n));
    };
    const struct {
        const char* Name;
        std::vector<std::string> Paths;
        int Workers;
        int MostWorkers;  // the workers it may have run
        int LeastWorkers;
    } cases[] = {
        {"one file, its own choice", first(small, 1), 0, 1, 1},
        {"one file, 15 asked", first(small, 1), 15, 1, 1},
        {"more workers than files", first(small, 3), 15, 3, 3},
        {"small files, its own choice", small, 0, std::min(cores, 2), std::min(cores, 2)},
        {"small files, 15 asked", small, 15, 15, 15},
        // As many as fill their lanes: sixteen files a worker at most (32 on fewer cores).
        {"large files, its own choice", large, 0, cores, std::min(cores, 64 / 16)},
    };
    for (const int lanes : {1, 0}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (lanes == 1 ? ", one at a time" : ", in lanes"));
            TDigestSession::TOptions options;
            options.Workers = c.Workers;
            options.Lanes = lanes;
            TTaker taker;
            TDigestSession session(c.Paths, taker.Ready(), options);
            for (size_t i = 0; i < c.Paths.size(); ++i) {
                std::optional<TFileDigest> result = taker.Next(session);
                ASSERT_TRUE(result) << "no result " << i << " in time";
                ASSERT_EQ(result->Index, i);
                ASSERT_EQ(result->Text, c.Paths[i].find("large") == std::string::npos
                                            ? DigestOfAbc
                                            : digestOfMiB);
            }
            EXPECT_TRUE(session.Done());
            EXPECT_FALSE(session.TakeNext());
            EXPECT_LE(session.Workers(), c.MostWorkers);
            EXPECT_GE(session.Workers(), c.LeastWorkers);
        }
    }
}

// A worker of as many lanes as asked, up to the widest transform's, over large files and small
// ones in turn: lanes that took large files go on while small ones come and go beside them, and
// every result comes in order with its file's digest.
TEST_F(DigestSessionTest, AWorkerOfManyLanesDigestsLargeAndSmallFilesInOrder) {
    std::vector<std::string> paths;
    for (int i = 0; i < 80; ++i) {
        // Runs of large files, then of small ones, so that the lanes past the first sixteen
        // are given files and then left to end.
        const bool large = i / 20 % 2 == 0;
        const std::string name = std::to_string(i);
        paths.push_back(large ? MakeSparse(name, (int64_t{1} << 20) + 64 * i)
                              : MakeFile(name, "abc"));
    }
    for (const int lanes : {16, 32}) {
        SCOPED_TRACE(std::to_string(lanes) + " lanes");
        TDigestSession::TOptions options;
        options.Workers = 1;
        options.Lanes = lanes;
        TTaker taker;
        TDigestSession session(paths, taker.Ready(), options);
        for (size_t i = 0; i < paths.size(); ++i) {
            std::optional<TFileDigest> result = taker.Next(session);
            ASSERT_TRUE(result) << "no result " << i << " in time";
            ASSERT_EQ(result->Index, i);
            ASSERT_EQ(result->Text, i / 20 % 2 == 0 ? HashFile(paths[i]) : DigestOfAbc);
        }
        EXPECT_TRUE(session.Done());
    }
}

// Fifteen workers on a drop of many files: results that nobody takes stop the claims at the
// bound exactly, taken they come in order and let the workers on, and a cancel, whether the
// workers wait for room or are busy mid-drop, ends them all and leaves no file open.
TEST_F(DigestSessionTest, FifteenWorkersKeepTheBoundTheOrderAndTheCancel) {
    constexpr size_t Files = 3 * TDigestSession::SlotCount;
    std::vector<std::string> paths;
    for (size_t i = 0; i < Files; ++i) paths.push_back(MakeFile(std::to_string(i), "abc"));
    enum class TCancel { WhileWaitingForRoom, MidDrop, Never };
    const struct {
        const char* Name;
        TCancel Cancel;
        size_t TakeFirst;  // results taken before the claims are counted
    } cases[] = {
        {"cancelled while waiting for room", TCancel::WhileWaitingForRoom, 0},
        {"cancelled mid-drop", TCancel::MidDrop, TDigestSession::SlotCount + 100},
        {"taken to the end", TCancel::Never, Files},
    };
    for (const int lanes : {1, 0}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (lanes == 1 ? ", one at a time" : ", in lanes"));
            std::atomic<size_t> claimed{0};
            TDigestSession::TOptions options;
            options.Workers = 15;
            options.Lanes = lanes;
            options.Hold = [&](size_t, std::stop_token) { ++claimed; };
            TTaker taker;
            auto session = std::make_unique<TDigestSession>(paths, taker.Ready(), options);

            // Nothing taken yet: the claims stop at the bound, however long the workers run.
            ASSERT_TRUE(WaitUntil([&] { return claimed.load() >= TDigestSession::SlotCount; }));
            std::this_thread::sleep_for(100ms);
            EXPECT_EQ(claimed.load(), TDigestSession::SlotCount);

            for (size_t i = 0; i < c.TakeFirst; ++i) {
                std::optional<TFileDigest> result = taker.Next(*session);
                ASSERT_TRUE(result) << "no result " << i << " in time";
                ASSERT_EQ(result->Index, i);
                ASSERT_EQ(result->Text, DigestOfAbc);
            }
            EXPECT_LE(claimed.load(), c.TakeFirst + TDigestSession::SlotCount);
            if (c.Cancel == TCancel::Never) {
                EXPECT_TRUE(session->Done());
                EXPECT_EQ(claimed.load(), Files);
                continue;
            }
            const size_t claimedAtCancel = claimed.load();
            session->Cancel();
            EXPECT_FALSE(session->TakeNext());
            session.reset();
            EXPECT_EQ(OpenBelow(Folder()), 0);
            // Waiting workers claim nothing more once woken by the cancel.
            if (c.Cancel == TCancel::WhileWaitingForRoom) {
                EXPECT_EQ(claimed.load(), claimedAtCancel);
            }
            EXPECT_LT(claimed.load(), Files);
        }
    }
}

}  // namespace
