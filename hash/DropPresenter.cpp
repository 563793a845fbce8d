#include "DropPresenter.h"

#include "ExtraDigestTap.h"
#include "SessionReaper.h"

#include <mutex>
#include <utility>

namespace {

const std::string EntrySeparator(30, '-');
const std::string OpenFailureText = "Error #103 - Make sure you are not choosing a folder.";
const std::string DropFailureText = "Error #104 - Could not get hash information.";

class TSteadyClock : public TDropClock {
  public:
    std::chrono::steady_clock::time_point Now() override {
        return std::chrono::steady_clock::now();
    }
};

}  // namespace

TDropClock& SteadyClock() {
    static TSteadyClock clock;
    return clock;
}

struct TDropPresenter::TWake {
    std::mutex Lock;
    TDropView* View;  // under Lock; null once the session is given up

    void Call() {
        std::lock_guard lock(Lock);
        if (View) View->Wake();
    }
    void Cut() {
        std::lock_guard lock(Lock);
        View = nullptr;
    }
};

TDropPresenter::TDropPresenter(TDropView& view, TDropClock& clock, TSessionReaper& reaper)
    : FView(view), FClock(clock), FReaper(reaper) {}

TDropPresenter::~TDropPresenter() {
    if (!FSession) return;
    FWake->Cut();
    FReaper.Reap(std::move(FSession));
}

bool TDropPresenter::Start(std::vector<std::string> paths, TIntake intake) {
    if (FSession) return false;
    // Taken once: the first file's digest replaces a hash the user typed into the field, and
    // the intake's files are all meant to match it.
    auto expected = std::make_shared<const TExpectation>(FView.Expectation());
    TDigestSession::TOptions options = FOptions;
    if (!expected->Empty()) {
        // A file whose check needs a digest beside the MD5 gets it from the same read.
        options.NewTap = [expected, paths, ownTap = std::move(options.NewTap)](
                             size_t index) -> std::unique_ptr<TByteTap> {
            TDigestKinds kinds = expected->KindsFor(paths[index]);
            kinds.Remove(TDigestKind::Md5);
            if (!kinds.Empty()) return std::make_unique<TExtraDigestTap>(kinds);
            return ownTap ? ownTap(index) : nullptr;
        };
    }
    auto wake = std::make_shared<TWake>();
    wake->View = &FView;
    auto session = std::make_unique<TDigestSession>(
        paths, [wake] { wake->Call(); }, options);

    FSession = std::move(session);
    FWake = std::move(wake);
    FPaths = std::move(paths);
    FIntake = intake;
    FExpected = std::move(expected);
    FTally = TListTally();
    FCancelled = false;
    FCloseWhenDone = false;
    FProgressUp = false;
    FNextSince = FClock.Now();
    FProgressShownAt.reset();
    FView.Busy();
    return true;
}

void TDropPresenter::HashWhenFree(std::vector<std::string> paths) {
    if (paths.empty()) return;
    FWaiting.push_back(std::move(paths));
    StartWaiting();
}

void TDropPresenter::StartWaiting() {
    // An intake ending calls again (Free); a box or modal window is looked at again later.
    if (FWaiting.empty() || FView.QuitRequested() || FSession) return;
    if (FView.ModalUp()) {
        FView.LookAgainLater();
        return;
    }
    std::vector<std::string> paths = std::move(FWaiting.front());
    FWaiting.pop_front();
    Start(std::move(paths), TIntake::Drop);
}

void TDropPresenter::ShowResults() {
    if (!FSession || FInBox) return;
    // Results that are ready together show together: the field takes the last digest, the log
    // all the entries in one edit. Nothing paints in between, so the user sees the same.
    std::optional<std::pair<std::string, TCheck>> digest;
    bool took = false;
    for (;;) {
        while (FSession && !Cancelled()) {
            std::optional<TFileDigest> result = FSession->TakeNext();
            if (!result) break;
            took = true;
            FNextSince = FClock.Now();
            if (result->Outcome == TFileDigest::TOutcome::Digest) {
                const std::string& path = FPaths[result->Index];
                TDigestTexts digests = std::move(result->Extra);
                digests[static_cast<size_t>(TDigestKind::Md5)] = result->Text;
                TCheck check = FExpected->Check(path, digests);
                FTally.Add(check);
                FView.Log("Checked the file: " + path);
                FView.Log("MD5 hash: " + result->Text);
                FView.Log(EntrySeparator);
                digest.emplace(std::move(result->Text), std::move(check));
                continue;
            }
            if (digest) ShowDigest(digest->first, digest->second);
            digest.reset();
            ShowFailure(*result);
        }
        if (!FSession || Cancelled() || FSession->Done()) break;
        // The wake-up handshake (TDigestSession): while results come thick and fast, looking
        // again in a moment costs less than a call for each.
        if (took) {
            FView.LookAgainSoon();
            break;
        }
        if (!FSession->WatchForNext()) break;
    }
    if (digest) ShowDigest(digest->first, digest->second);
    FView.WriteLog();
    if (FSession && (Cancelled() || FSession->Done())) End();
}

void TDropPresenter::ShowDigest(const std::string& digest, const TCheck& check) {
    FProgressUp = false;
    FView.ShowDigest(digest, check);
    // The colour stays the shown file's; the hover text sums up the files of the drop so far.
    if (FTally.Count() > 1) FView.ShowSummary(FTally.Text());
}

void TDropPresenter::ShowFailure(const TFileDigest& result) {
    if (std::exchange(FProgressUp, false)) FView.PutBackField();
    // The log shows every entry before the failure while its box is up.
    FView.WriteLog();
    // Meanwhile the box's own loop runs: later results wait for it, and so does a cancel.
    FInBox = true;
    struct TBoxDown {
        bool& InBox;
        ~TBoxDown() { InBox = false; }
    } boxDown{FInBox};
    if (result.Outcome == TFileDigest::TOutcome::OpenFailed) FView.ShowMessage(OpenFailureText);
    if (FIntake == TIntake::Drop) {
        if (!Cancelled()) FView.ShowMessage(DropFailureText);
    } else if (result.Outcome == TFileDigest::TOutcome::Failed) {
        FView.ShowFailure(result.Failure);
    }
}

void TDropPresenter::ShowProgress() {
    if (!FSession || FInBox || Cancelled()) return;
    const auto now = FClock.Now();
    if (now - FNextSince < ProgressDelay) return;
    if (FProgressShownAt && now - *FProgressShownAt < ProgressInterval) return;
    FProgressShownAt = now;
    const TDigestSession::TProgress progress = FSession->NextProgress();
    FProgressUp = true;
    FView.ShowProgress(progress.Size > 0 ? progress.Digested * 100 / progress.Size : 0);
}

void TDropPresenter::Cancel() {
    if (!FSession) return;
    FCancelled = true;
    FSession->Cancel();
    if (!FInBox) End();
}

void TDropPresenter::CloseWhenFree() {
    FCloseWhenDone = true;
    Cancel();
}

void TDropPresenter::End() {
    // Never waits for the workers here: one may be blocked in a read for as long as the file
    // takes to answer.
    FWake->Cut();
    FReaper.Reap(std::move(FSession));
    if (std::exchange(FProgressUp, false)) FView.PutBackField();
    FView.WriteLog();
    if (std::exchange(FCloseWhenDone, false)) FView.CloseWindow();
    FView.Free();
}

bool TDropPresenter::Cancelled() const { return FCancelled || FView.QuitRequested(); }
