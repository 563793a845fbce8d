#include "drop/DropPresenter.h"

#include "digest/ExtraDigestTap.h"
#include "drop/SessionReaper.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/FileWriter.h"
#include "platform/PathForm.h"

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

// The last part of `path`, the name the texts give a file.
std::string LastPart(const std::string& path) { return std::string(PathName(path)); }

}  // namespace

TDropClock& SteadyClock() {
    static TSteadyClock clock;
    return clock;
}

TDropPresenter::TDropPresenter(TDropView& view, TDropLoop& loop, TDropClock& clock,
                               TSessionReaper& reaper)
    : FView(view), FLoop(loop), FClock(clock), FReaper(reaper) {}

TDropPresenter::~TDropPresenter() {
    *FAlive = false;
    if (!FIntake) return;
    FIntake->Wake->Cut();
    FReaper.Reap(std::move(FIntake->Session));
    FReaper.Reap(std::shared_ptr<void>(std::move(FIntake->ListRead)));
}

std::function<void()> TDropPresenter::Posted(std::function<void()> step) const {
    return [alive = FAlive, step = std::move(step)] {
        if (*alive) step();
    };
}

std::shared_ptr<TIntakeWake> TDropPresenter::NewWake() {
    // Called on the workers: it reaches the loop, never the presenter, and only until cut.
    return std::make_shared<TIntakeWake>(
        [&loop = FLoop, call = Posted([this] { ShowResults(); })] { loop.Post(call); });
}

bool TDropPresenter::Start(std::vector<std::string> paths, TIntake intake) {
    // No files would never end: the session calls back for none.
    if (Busy() || paths.empty()) return false;
    // Taken once: the first file's digest replaces a hash the user typed into the field, and
    // the intake's files are all meant to match it.
    StartWith(std::move(paths), intake, std::make_shared<const TExpectation>(FView.Expectation()));
    return true;
}

bool TDropPresenter::StartCheck(const std::string& listPath) {
    if (Busy()) return false;
    auto intake = std::make_unique<TDropIntake>(TIntake::Check, ++FIntakes);
    intake->Wake = NewWake();
    intake->ListRead =
        std::make_unique<TListRead>(listPath, FReadList, [wake = intake->Wake] { wake->Call(); });
    Begin(std::move(intake));
    // Nothing said of the files before holds for these.
    FView.ShowVerdict(TVerdict::Unchecked, std::string());
    return true;
}

void TDropPresenter::Begin(std::unique_ptr<TDropIntake> intake) {
    intake->NextSince = FClock.Now();
    const uint64_t serial = intake->Serial;
    FIntake = std::move(intake);
    FView.ShowBusy(true);
    FLoop.PostAfter(ProgressTick, Posted([this, serial] { ShowProgress(serial); }));
}

void TDropPresenter::TakeList() {
    if (FIntake->InBox) return;
    if (Cancelled()) {
        End();
        return;
    }
    std::optional<TListRead::TOutcome> outcome = FIntake->ListRead->Outcome();
    if (!outcome) return;
    const std::string listPath = FIntake->ListRead->Path();
    try {
        if (outcome->Failure) std::rethrow_exception(outcome->Failure);
        auto expected =
            std::make_shared<const TExpectation>(TExpectation::FromList(outcome->Text, listPath));
        std::vector<std::string> paths = expected->ListedPaths();
        if (!paths.empty()) {
            StartWith(std::move(paths), TIntake::Check, std::move(expected));
            return;
        }
        WithBoxUp([&] { FView.ShowMessage(LastPart(listPath) + " names no file to check"); });
    } catch (const EStreamError&) {
        WithBoxUp([&] { FView.ShowMessage(OpenFailureText); });
    } catch (...) {
        const std::exception_ptr other = std::current_exception();
        WithBoxUp([&] { FView.ShowFailure(other); });
    }
    End();
}

void TDropPresenter::WithBoxUp(const std::function<void()>& show) {
    // Meanwhile the box's own loop runs: later results wait for it, and so does a cancel.
    FIntake->InBox = true;
    struct TBoxDown {
        bool& InBox;
        ~TBoxDown() { InBox = false; }
    } boxDown{FIntake->InBox};
    show();
}

void TDropPresenter::StartWith(std::vector<std::string> paths, TIntake intake,
                               std::shared_ptr<const TExpectation> expected) {
    // With nothing expected, a list beside the file may expect something of it. It is looked up
    // on the worker, before the file is read, and comes with the file's result: the look may
    // wait for a read of a list on a stalled share, which the window never does.
    auto beside =
        expected->Empty() ? std::make_shared<TListsBeside>(nullptr, FReadBeside) : nullptr;
    // A file whose check needs a digest beside the MD5 gets it from the same read.
    TDigestSession::TNewTap newTap =
        [expected, beside, paths, ownTap = FOptions.NewTap](
            size_t index, std::shared_ptr<const void>& found) -> std::unique_ptr<TByteTap> {
        TDigestKinds kinds;
        if (!beside) {
            kinds = expected->KindsFor(paths[index]);
        } else if (std::shared_ptr<const TExpectation> list = beside->For(paths[index])) {
            kinds = list->KindsFor(paths[index]);
            found = std::move(list);
        }
        kinds.Remove(TDigestKind::Md5);
        if (!kinds.Empty()) return std::make_unique<TExtraDigestTap>(kinds);
        // What the lists beside say is the presenter's to hand over, whatever the own tap finds.
        std::shared_ptr<const void> ownFound;
        return ownTap ? ownTap(index, ownFound) : nullptr;
    };
    TDropIntake& started = StartSession(std::move(paths), intake, std::move(newTap));
    started.Expected = std::move(expected);
    started.BesideLists = beside != nullptr;
}

bool TDropPresenter::StartSha256List(std::string_view chosen, std::string_view log) {
    if (Busy()) return false;
    auto list = std::make_unique<TSha256List>(chosen, log);
    std::vector<std::string> paths = list->Paths();
    if (paths.empty()) {
        WriteSha256List(*list);
        return true;
    }
    // Every file gets its SHA-256 digest from the read that checks its MD5.
    TDigestKinds sha256;
    sha256.Add(TDigestKind::Sha256);
    TDropIntake& started = StartSession(std::move(paths), TIntake::Sha256List,
                                        [sha256](size_t, std::shared_ptr<const void>&) {
                                            return std::make_unique<TExtraDigestTap>(sha256);
                                        });
    started.Sha256List = std::move(list);
    started.Expected = std::make_shared<const TExpectation>();
    return true;
}

TDropIntake& TDropPresenter::StartSession(std::vector<std::string> paths, TIntake intake,
                                          TDigestSession::TNewTap newTap) {
    TDigestSession::TOptions options = FOptions;
    options.NewTap = std::move(newTap);
    std::shared_ptr<TIntakeWake> wake = NewWake();
    auto session = std::make_unique<TDigestSession>(
        paths, [wake] { wake->Call(); }, options);

    // A check's intake began with reading its list, the window busy since: the files it names
    // take over from the read.
    if (FIntake) {
        FIntake->Wake->Cut();
        FReaper.Reap(std::shared_ptr<void>(std::move(FIntake->ListRead)));
        FIntake->Wake = std::move(wake);
        FIntake->Session = std::move(session);
        FIntake->Paths = std::move(paths);
        FIntake->NextSince = FClock.Now();
        return *FIntake;
    }
    auto begun = std::make_unique<TDropIntake>(intake, ++FIntakes);
    begun->Wake = std::move(wake);
    begun->Session = std::move(session);
    begun->Paths = std::move(paths);
    Begin(std::move(begun));
    // Nothing said of the files before holds for these; a list to publish reads files logged
    // before and leaves what the field says of them.
    if (intake != TIntake::Sha256List) FView.ShowVerdict(TVerdict::Unchecked, std::string());
    return *FIntake;
}

void TDropPresenter::HashWhenFree(std::vector<std::string> paths) {
    if (paths.empty()) return;
    FWaiting.push_back({std::move(paths), false});
    StartWaiting();
}

void TDropPresenter::CheckWhenFree(std::vector<std::string> lists) {
    for (std::string& list : lists) FWaiting.push_back({{std::move(list)}, true});
    StartWaiting();
}

void TDropPresenter::StartWaiting() {
    // An intake ending calls again; a box or modal window is looked at again later.
    if (FWaiting.empty() || FView.QuitRequested() || Busy()) return;
    if (FView.ModalUp()) {
        if (!std::exchange(FLookingAgainLater, true))
            FLoop.PostAfter(LookAgainLaterDelay, Posted([this] {
                                FLookingAgainLater = false;
                                StartWaiting();
                            }));
        return;
    }
    TWaiting waiting = std::move(FWaiting.front());
    FWaiting.pop_front();
    if (waiting.Check)
        StartCheck(waiting.Paths.front());
    else
        Start(std::move(waiting.Paths), TIntake::Drop);
}

TCheck TDropPresenter::CheckOf(const std::string& path, const TFileDigest& result,
                               const TDigestTexts& digests) const {
    if (!FIntake->BesideLists) return FIntake->Expected->Check(path, digests);
    // What the worker found beside the file; nothing when no list there names it.
    if (const auto list = std::static_pointer_cast<const TExpectation>(result.Found))
        return list->Check(path, digests);
    return TExpectation().Check(path, digests);
}

void TDropPresenter::ShowResults() {
    if (!FIntake || FIntake->InBox) return;
    if (FIntake->ListRead) {
        TakeList();
        return;
    }
    TDropIntake& intake = *FIntake;
    // Results that are ready together show together: the field takes the last digest, the log
    // all the entries in one edit. Nothing paints in between, so the user sees the same.
    std::optional<std::pair<std::string, TCheck>> digest;
    bool took = false;
    for (;;) {
        while (!Cancelled()) {
            std::optional<TFileDigest> result = intake.Session->TakeNext();
            if (!result) break;
            took = true;
            ++intake.Taken;
            intake.NextSince = FClock.Now();
            if (intake.Sha256List) {
                TakeForList(*intake.Sha256List, *result);
                continue;
            }
            if (result->Outcome == TFileDigest::TOutcome::Digest) {
                const std::string& path = intake.Paths[result->Index];
                TDigestTexts digests = std::move(result->Extra);
                digests[static_cast<size_t>(TDigestKind::Md5)] = result->Text;
                TCheck check = CheckOf(path, *result, digests);
                intake.Tally.Add(check);
                FView.Log("Checked the file: " + path);
                FView.Log("MD5 hash: " + result->Text);
                FView.Log(EntrySeparator);
                if (check.Verdict == TVerdict::Match || check.Verdict == TVerdict::Mismatch)
                    FView.MarkEntry(check.Verdict);
                digest.emplace(std::move(result->Text), std::move(check));
                continue;
            }
            if (intake.Kind == TIntake::Check) {
                // A listed file that cannot be read is missing from the list's files: the
                // sum at the end tells, not a box of its own.
                intake.Tally.Add(intake.Expected->Missing(intake.Paths[result->Index]));
                continue;
            }
            if (digest) ShowDigest(digest->first, digest->second);
            digest.reset();
            ShowFailure(*result);
        }
        if (Cancelled() || intake.Session->Done()) break;
        // The wake-up handshake (TDigestSession): while results come thick and fast, looking
        // again in a moment costs less than a call for each.
        if (took) {
            if (!std::exchange(intake.LookingAgainSoon, true))
                FLoop.PostAfter(LookAgainSoonDelay, Posted([this, serial = intake.Serial] {
                                    if (FIntake && FIntake->Serial == serial)
                                        FIntake->LookingAgainSoon = false;
                                    ShowResults();
                                }));
            break;
        }
        if (!intake.Session->WatchForNext()) break;
    }
    if (digest) ShowDigest(digest->first, digest->second);
    FView.WriteLog();
    if (Cancelled() || intake.Session->Done()) End();
}

void TDropPresenter::TakeForList(TSha256List& list, const TFileDigest& result) {
    switch (result.Outcome) {
        case TFileDigest::TOutcome::Digest:
            list.Add(result.Index, result.Text, DigestText(result.Extra, TDigestKind::Sha256));
            break;
        case TFileDigest::TOutcome::OpenFailed:
            list.Missing(result.Index);
            break;
        case TFileDigest::TOutcome::Failed:
            list.Unreadable(result.Index);
            break;
    }
}

void TDropPresenter::WriteSha256List(const TSha256List& list) {
    try {
        WriteWholeFile(list.Path(), list.Bytes());
    } catch (...) {
        FView.ShowFailure(std::current_exception());
        return;
    }
    if (const std::string leftOut = list.LeftOut(); !leftOut.empty()) FView.ShowMessage(leftOut);
}

void TDropPresenter::ShowDigest(const std::string& digest, const TCheck& check) {
    FView.ShowDigest(digest, check);
    ShowVerdict();
}

void TDropPresenter::ShowVerdict() {
    // The colour is the drop's so far, not the shown file's: one file that did not match turns
    // it red for good; the hover text sums the drop up.
    const TListTally& tally = FIntake->Tally;
    if (tally.Count() > 0) FView.ShowVerdict(tally.Verdict(), tally.Text());
}

void TDropPresenter::ShowFailure(const TFileDigest& result) {
    FView.PutBackField();
    // The log shows every entry before the failure while its box is up.
    FView.WriteLog();
    WithBoxUp([&] {
        if (result.Outcome == TFileDigest::TOutcome::OpenFailed) FView.ShowMessage(OpenFailureText);
        if (FIntake->Kind == TIntake::Drop) {
            if (!Cancelled()) FView.ShowMessage(DropFailureText);
        } else if (result.Outcome == TFileDigest::TOutcome::Failed) {
            FView.ShowFailure(result.Failure);
        }
    });
}

void TDropPresenter::ShowProgress(uint64_t serial) {
    if (!FIntake || FIntake->Serial != serial) return;
    FLoop.PostAfter(ProgressTick, Posted([this, serial] { ShowProgress(serial); }));
    TDropIntake& intake = *FIntake;
    if (!intake.Session || intake.InBox || Cancelled()) return;
    const auto now = FClock.Now();
    if (now - intake.NextSince < ProgressDelay) return;
    if (intake.ProgressShownAt && now - *intake.ProgressShownAt < ProgressInterval) return;
    intake.ProgressShownAt = now;
    const TDigestSession::TProgress progress = intake.Session->NextProgress();
    FView.ShowProgress(progress.Size > 0 ? progress.Digested * 100 / progress.Size : 0);
}

void TDropPresenter::Cancel() {
    if (!Busy()) return;
    TDropIntake& intake = *FIntake;
    if (!intake.Cancelled && !FView.QuitRequested() && intake.Kind != TIntake::Sha256List) {
        // Said once the intake has ended, over what the field then shows: the digest before.
        intake.CancelledText =
            intake.ListRead ? "Cancelled: " + LastPart(intake.ListRead->Path()) + " was not read"
                            : CancelledText(intake);
    }
    FIntake->Cancelled = true;
    if (FIntake->Session) FIntake->Session->Cancel();
    if (!FIntake->InBox) End();
}

void TDropPresenter::CloseWhenFree() {
    if (!Busy()) return;
    FIntake->CloseWhenDone = true;
    Cancel();
}

void TDropPresenter::End() {
    // Not busy from here on, the summary's box included; destroyed at the end of this call.
    const std::unique_ptr<TDropIntake> intake = std::move(FIntake);
    // Never waits for the workers here: one may be blocked in a read for as long as the file
    // takes to answer.
    intake->Wake->Cut();
    const bool hashed = intake->Session != nullptr;
    FReaper.Reap(std::move(intake->Session));
    FReaper.Reap(std::shared_ptr<void>(std::move(intake->ListRead)));
    FView.PutBackField();
    FView.WriteLog();
    const bool cancelled = intake->Cancelled || FView.QuitRequested();
    const TListTally& tally = intake->Tally;
    if (hashed && intake->Kind == TIntake::Check && !cancelled) {
        // Files missing at the end count too; one box sums up a list not wholly matched, or
        // not wholly read.
        if (tally.Count() > 0) FView.ShowVerdict(tally.Verdict(), tally.Text());
        if (!tally.AllMatched() || tally.ListCut()) FView.ShowWarning(tally.Summary());
    }
    if (hashed && intake->Sha256List && !cancelled) WriteSha256List(*intake->Sha256List);
    if (!intake->CancelledText.empty())
        FView.ShowVerdict(tally.Verdict(), tally.Count() > 0
                                               ? tally.Text() + ". " + intake->CancelledText
                                               : intake->CancelledText);
    // Closed once the handler that ended the intake has returned, as the waiting lists are
    // looked at.
    if (intake->CloseWhenDone) FLoop.Post(Posted([this] { FView.CloseWindow(); }));
    FView.ShowBusy(false);
    FLoop.Post(Posted([this] { StartWaiting(); }));
}

std::string TDropPresenter::CancelledText(const TDropIntake& intake) const {
    if (intake.Taken >= intake.Paths.size()) return std::string();
    const size_t after = intake.Paths.size() - intake.Taken - 1;
    return "Cancelled: " + LastPart(intake.Paths[intake.Taken]) +
           (after == 0   ? " was not hashed"
            : after == 1 ? " and the file after it were not hashed"
                         : " and the " + std::to_string(after) + " files after it were not hashed");
}

bool TDropPresenter::Cancelled() const { return FIntake->Cancelled || FView.QuitRequested(); }
