// One intake of files under way (a drop, Open File, files handed over or named at the start, a
// checksum list's files): everything that lives for it alone, made when it starts and destroyed
// when it ends, so that nothing of one intake is left over for the next.
#pragma once

#include "digest/DigestSession.h"
#include "drop/ListRead.h"
#include "expect/Expectation.h"
#include "expect/Sha256List.h"
#include "expect/Tally.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// How the files of an intake came: their failures are shown differently. Check: the files that a
// checksum list names, checked against it. Sha256List: the logged files read again for a SHA-256
// checksum list.
enum class TIntakeKind { OpenFile, Drop, Check, Sha256List };

// What a worker's ready call, or the end of a list's read, reaches: a call posted to the window's
// thread, until the intake gives its session up.
class TIntakeWake {
  public:
    explicit TIntakeWake(std::function<void()> post) : FPost(std::move(post)) {}
    // Posts the call, unless cut. Called on any thread. Never throws but for memory.
    void Call() {
        std::lock_guard lock(FLock);
        if (FPost) FPost();
    }
    // No call is posted from now on. Never throws.
    void Cut() {
        std::lock_guard lock(FLock);
        FPost = nullptr;
    }

  private:
    std::mutex FLock;
    std::function<void()> FPost;  // under FLock
};

struct TDropIntake {
    TDropIntake(TIntakeKind kind, uint64_t serial) : Kind(kind), Serial(serial) {}

    TIntakeKind Kind;
    // Tells this intake's calls posted on the loop from a later intake's.
    const uint64_t Serial;
    // A check reads its list first (ListRead), then hashes the files it names (Session).
    std::unique_ptr<TListRead> ListRead;
    std::unique_ptr<TDigestSession> Session;
    std::shared_ptr<TIntakeWake> Wake;
    std::vector<std::string> Paths;
    size_t Taken = 0;  // results taken from the session, the next file's index
    // The SHA-256 list that the files read again go to; none for any other intake.
    std::unique_ptr<TSha256List> Sha256List;
    // What was expected of the files when they were given; with nothing expected the lists
    // beside the files count, looked up on the workers and handed over with each result.
    std::shared_ptr<const TExpectation> Expected;
    bool BesideLists = false;
    // The verdicts so far.
    TListTally Tally;
    bool InBox = false;  // a box about the intake is up
    bool Cancelled = false;
    // What the hover says once a cancel by the user has ended the intake; "" for none.
    std::string CancelledText;
    bool CloseWhenDone = false;
    // A look at the results is due in a moment (TDropPresenter::LookAgainSoonDelay).
    bool LookingAgainSoon = false;
    // When the file shown next became next, and when the progress was last shown.
    std::chrono::steady_clock::time_point NextSince;
    std::optional<std::chrono::steady_clock::time_point> ProgressShownAt;
};
