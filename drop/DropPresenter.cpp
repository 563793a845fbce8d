#include "drop/DropPresenter.h"

#include "digest/ExtraDigestTap.h"
#include "drop/SessionReaper.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/FileWriter.h"

#include <mutex>
#include <thread>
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
std::string LastPart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return path.substr(slash == std::string::npos ? 0 : slash + 1);
}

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

// The list's read runs on a thread of its own, so that a list on a stalled share never keeps the
// window waiting: given up while its read still blocks, it goes to the reaper, whose thread
// then waits for the read.
struct TDropPresenter::TListRead {
    TListRead(std::string path, const TReadList& read, std::shared_ptr<TWake> wake)
        : Path(std::move(path)), Reader([this, read, wake = std::move(wake)] {
              std::string text;
              std::exception_ptr failure;
              try {
                  // One byte past what the expectation reads, so that it sees a last line that
                  // the limit cuts.
                  text = read ? read(Path, ExpectationTextLimit + 1)
                              : ReadFileStart(Path, ExpectationTextLimit + 1);
              } catch (...) {
                  failure = std::current_exception();
              }
              {
                  std::lock_guard lock(Lock);
                  Text = std::move(text);
                  Failure = std::move(failure);
                  Done = true;
              }
              wake->Call();
          }) {}

    const std::string Path;
    std::mutex Lock;
    bool Done = false;           // under Lock: the read has ended
    std::string Text;            // under Lock: the list's first bytes, once Done
    std::exception_ptr Failure;  // under Lock: why the list could not be read, once Done
    std::jthread Reader;         // last: it starts once everything above is in place
};

TDropPresenter::TDropPresenter(TDropView& view, TDropClock& clock, TSessionReaper& reaper)
    : FView(view), FClock(clock), FReaper(reaper) {}

TDropPresenter::~TDropPresenter() {
    if (!Busy()) return;
    FWake->Cut();
    FReaper.Reap(std::move(FSession));
    FReaper.Reap(std::shared_ptr<void>(std::move(FListRead)));
}

bool TDropPresenter::Start(std::vector<std::string> paths, TIntake intake) {
    if (Busy()) return false;
    // Taken once: the first file's digest replaces a hash the user typed into the field, and
    // the intake's files are all meant to match it.
    StartWith(std::move(paths), intake, std::make_shared<const TExpectation>(FView.Expectation()));
    return true;
}

bool TDropPresenter::StartCheck(const std::string& listPath) {
    if (Busy()) return false;
    auto wake = std::make_shared<TWake>();
    wake->View = &FView;
    FListRead = std::make_unique<TListRead>(listPath, FReadList, wake);
    FWake = std::move(wake);
    FIntake = TIntake::Check;
    FCancelled = false;
    FCloseWhenDone = false;
    FTaken = 0;
    FView.Busy();
    // Nothing said of the files before holds for these.
    FView.ShowVerdict(TVerdict::Unchecked, std::string());
    return true;
}

void TDropPresenter::TakeList() {
    if (FInBox) return;
    if (Cancelled()) {
        End();
        return;
    }
    std::string text;
    std::exception_ptr failure;
    {
        std::lock_guard lock(FListRead->Lock);
        if (!FListRead->Done) return;
        text = std::move(FListRead->Text);
        failure = FListRead->Failure;
    }
    const std::string& listPath = FListRead->Path;
    try {
        if (failure) std::rethrow_exception(failure);
        auto expected =
            std::make_shared<const TExpectation>(TExpectation::FromList(text, listPath));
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
    FInBox = true;
    struct TBoxDown {
        bool& InBox;
        ~TBoxDown() { InBox = false; }
    } boxDown{FInBox};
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
    StartSession(std::move(paths), intake, std::move(newTap));
    FExpected = std::move(expected);
    FBesideLists = beside != nullptr;
}

bool TDropPresenter::StartSha256List(std::string_view chosen, std::string_view log) {
    if (Busy()) return false;
    auto list = std::make_unique<TSha256List>(chosen, log);
    std::vector<std::string> paths = list->Paths();
    FSha256List = std::move(list);
    if (paths.empty()) {
        WriteSha256List();
        FSha256List.reset();
        return true;
    }
    // Every file gets its SHA-256 digest from the read that checks its MD5.
    TDigestKinds sha256;
    sha256.Add(TDigestKind::Sha256);
    try {
        StartSession(std::move(paths), TIntake::Sha256List,
                     [sha256](size_t, std::shared_ptr<const void>&) {
                         return std::make_unique<TExtraDigestTap>(sha256);
                     });
    } catch (...) {
        FSha256List.reset();
        throw;
    }
    FExpected = std::make_shared<const TExpectation>();
    FBesideLists = false;
    return true;
}

void TDropPresenter::StartSession(std::vector<std::string> paths, TIntake intake,
                                  TDigestSession::TNewTap newTap) {
    TDigestSession::TOptions options = FOptions;
    options.NewTap = std::move(newTap);
    auto wake = std::make_shared<TWake>();
    wake->View = &FView;
    auto session = std::make_unique<TDigestSession>(
        paths, [wake] { wake->Call(); }, options);

    // A check's intake began with reading its list, the window busy since.
    const bool busy = Busy();
    if (FWake) FWake->Cut();
    FReaper.Reap(std::shared_ptr<void>(std::move(FListRead)));
    FSession = std::move(session);
    FWake = std::move(wake);
    FPaths = std::move(paths);
    FIntake = intake;
    FTally = TListTally();
    FCancelled = false;
    FCloseWhenDone = false;
    FNextSince = FClock.Now();
    FProgressShownAt.reset();
    FTaken = 0;
    if (busy) return;
    FView.Busy();
    // Nothing said of the files before holds for these; a list to publish reads files logged
    // before and leaves what the field says of them.
    if (intake != TIntake::Sha256List) FView.ShowVerdict(TVerdict::Unchecked, std::string());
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
    // An intake ending calls again (Free); a box or modal window is looked at again later.
    if (FWaiting.empty() || FView.QuitRequested() || Busy()) return;
    if (FView.ModalUp()) {
        FView.LookAgainLater();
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
    if (!FBesideLists) return FExpected->Check(path, digests);
    // What the worker found beside the file; nothing when no list there names it.
    if (const auto list = std::static_pointer_cast<const TExpectation>(result.Found))
        return list->Check(path, digests);
    return TExpectation().Check(path, digests);
}

void TDropPresenter::ShowResults() {
    if (FListRead) {
        TakeList();
        return;
    }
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
            ++FTaken;
            FNextSince = FClock.Now();
            if (FSha256List) {
                TakeForList(*result);
                continue;
            }
            if (result->Outcome == TFileDigest::TOutcome::Digest) {
                const std::string& path = FPaths[result->Index];
                TDigestTexts digests = std::move(result->Extra);
                digests[static_cast<size_t>(TDigestKind::Md5)] = result->Text;
                TCheck check = CheckOf(path, *result, digests);
                FTally.Add(check);
                FView.Log("Checked the file: " + path);
                FView.Log("MD5 hash: " + result->Text);
                FView.Log(EntrySeparator);
                if (check.Verdict == TVerdict::Match || check.Verdict == TVerdict::Mismatch)
                    FView.MarkEntry(check.Verdict);
                digest.emplace(std::move(result->Text), std::move(check));
                continue;
            }
            if (FIntake == TIntake::Check) {
                // A listed file that cannot be read is missing from the list's files: the
                // sum at the end tells, not a box of its own.
                FTally.Add(FExpected->Missing(FPaths[result->Index]));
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

void TDropPresenter::TakeForList(const TFileDigest& result) {
    switch (result.Outcome) {
        case TFileDigest::TOutcome::Digest:
            FSha256List->Add(result.Index, result.Text,
                             DigestText(result.Extra, TDigestKind::Sha256));
            break;
        case TFileDigest::TOutcome::OpenFailed:
            FSha256List->Missing(result.Index);
            break;
        case TFileDigest::TOutcome::Failed:
            FSha256List->Unreadable(result.Index);
            break;
    }
}

void TDropPresenter::WriteSha256List() {
    try {
        WriteWholeFile(FSha256List->Path(), FSha256List->Bytes());
    } catch (...) {
        FView.ShowFailure(std::current_exception());
        return;
    }
    if (const std::string leftOut = FSha256List->LeftOut(); !leftOut.empty())
        FView.ShowMessage(leftOut);
}

void TDropPresenter::ShowDigest(const std::string& digest, const TCheck& check) {
    FView.ShowDigest(digest, check);
    ShowVerdict();
}

void TDropPresenter::ShowVerdict() {
    // The colour is the drop's so far, not the shown file's: one file that did not match turns
    // it red for good; the hover text sums the drop up.
    if (FTally.Count() > 0) FView.ShowVerdict(FTally.Verdict(), FTally.Text());
}

void TDropPresenter::ShowFailure(const TFileDigest& result) {
    FView.PutBackField();
    // The log shows every entry before the failure while its box is up.
    FView.WriteLog();
    WithBoxUp([&] {
        if (result.Outcome == TFileDigest::TOutcome::OpenFailed) FView.ShowMessage(OpenFailureText);
        if (FIntake == TIntake::Drop) {
            if (!Cancelled()) FView.ShowMessage(DropFailureText);
        } else if (result.Outcome == TFileDigest::TOutcome::Failed) {
            FView.ShowFailure(result.Failure);
        }
    });
}

void TDropPresenter::ShowProgress() {
    if (!FSession || FInBox || Cancelled()) return;
    const auto now = FClock.Now();
    if (now - FNextSince < ProgressDelay) return;
    if (FProgressShownAt && now - *FProgressShownAt < ProgressInterval) return;
    FProgressShownAt = now;
    const TDigestSession::TProgress progress = FSession->NextProgress();
    FView.ShowProgress(progress.Size > 0 ? progress.Digested * 100 / progress.Size : 0);
}

void TDropPresenter::Cancel() {
    if (!Busy()) return;
    if (!FCancelled && !FView.QuitRequested() && FIntake != TIntake::Sha256List) {
        // Said once the intake has ended, over what the field then shows: the digest before.
        FCancelledText = FListRead ? "Cancelled: " + LastPart(FListRead->Path) + " was not read"
                                   : CancelledText();
    }
    FCancelled = true;
    if (FSession) FSession->Cancel();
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
    const bool hashed = FSession != nullptr;
    FReaper.Reap(std::move(FSession));
    FReaper.Reap(std::shared_ptr<void>(std::move(FListRead)));
    FView.PutBackField();
    FView.WriteLog();
    if (hashed && FIntake == TIntake::Check && !Cancelled()) {
        // Files missing at the end count too; one box sums up a list not wholly matched, or
        // not wholly read.
        ShowVerdict();
        if (!FTally.AllMatched() || FTally.ListCut()) FView.ShowWarning(FTally.Summary());
    }
    if (hashed && FSha256List && !Cancelled()) WriteSha256List();
    FSha256List.reset();
    if (const std::string cancelled = std::exchange(FCancelledText, {}); !cancelled.empty())
        FView.ShowVerdict(FTally.Verdict(),
                          FTally.Count() > 0 ? FTally.Text() + ". " + cancelled : cancelled);
    if (std::exchange(FCloseWhenDone, false)) FView.CloseWindow();
    FView.Free();
}

std::string TDropPresenter::CancelledText() const {
    if (FTaken >= FPaths.size()) return std::string();
    const size_t after = FPaths.size() - FTaken - 1;
    return "Cancelled: " + LastPart(FPaths[FTaken]) +
           (after == 0   ? " was not hashed"
            : after == 1 ? " and the file after it were not hashed"
                         : " and the " + std::to_string(after) + " files after it were not hashed");
}

bool TDropPresenter::Cancelled() const { return FCancelled || FView.QuitRequested(); }
