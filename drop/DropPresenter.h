// The drop presenter: the rules of one intake of files (a drop, Open File, files handed over or
// named at the start), apart from any widget. It digests them in a session beside the window,
// shows each result in the order given with its verdict against what the user expected, shows a
// failed file's boxes at its place, the progress of a file that keeps the window waiting, and
// keeps the lists given meanwhile until the window is free. It reports to a view, which only
// shows, and schedules its own calls on the window's loop.
#pragma once

#include "digest/DigestSession.h"
#include "drop/Intake.h"
#include "drop/ListRead.h"
#include "expect/Expectation.h"
#include "expect/ListsBeside.h"
#include "expect/Sha256List.h"
#include "expect/Tally.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TSessionReaper;

// What the presenter shows and asks. Texts are 8-bit, paths the system's bytes. Every call comes
// on the thread that drives the presenter (the window's).
class TDropView {
  public:
    virtual ~TDropView() = default;

    // What the user expects of the files about to be hashed; nothing when neither the field nor
    // the clipboard holds a published hash or checksum list.
    virtual TExpectation Expectation() = 0;
    // True while a box or modal window is up: lists given meanwhile wait for it to close.
    virtual bool ModalUp() = 0;
    // True once a quit request has come: it cancels the files as Cancel does.
    virtual bool QuitRequested() = 0;

    // With `busy`, files are being hashed: the window refuses the input that would start or
    // change anything (Escape, the face, the marks and closing still work). Without, it takes
    // input again.
    virtual void ShowBusy(bool busy) = 0;
    // Closes the window; the presenter calls it from the loop, once the handler that asked for
    // it has returned.
    virtual void CloseWindow() = 0;

    // Queues `line` for the very end of the log; WriteLog writes the lines queued in one edit.
    virtual void Log(const std::string& line) = 0;
    // Marks the entry whose three lines were queued last with `verdict` (Match or Mismatch): a
    // band beside them, nothing in the log's text.
    virtual void MarkEntry(TVerdict verdict) = 0;
    virtual void WriteLog() = 0;
    // Shows `digest` in the field, marked with the verdict of `check`.
    virtual void ShowDigest(const std::string& digest, const TCheck& check) = 0;
    // Marks the field with the drop's verdict (Unchecked: no colour) and gives it the hover text
    // `text`, the drop summed up.
    virtual void ShowVerdict(TVerdict verdict, const std::string& text) = 0;
    // Shows `percent` in the field; the first call since a digest keeps what the field showed,
    // mark included, and clears the mark.
    virtual void ShowProgress(int64_t percent) = 0;
    // Puts back what the field showed before the progress; nothing when it shows none (a digest
    // shown since ends the progress too).
    virtual void PutBackField() = 0;
    // Shows the message box `text` and returns once it is dismissed.
    virtual void ShowMessage(const std::string& text) = 0;
    // Shows `text`, a checksum list's summary, as ShowMessage does but with the warning icon.
    virtual void ShowWarning(const std::string& text) = 0;
    // Shows the failure box for `failure` (nothing for EAbort).
    virtual void ShowFailure(std::exception_ptr failure) = 0;
};

// The loop that runs the presenter's calls on the window's thread: the window's message loop, a
// loop that the test steps.
class TDropLoop {
  public:
    virtual ~TDropLoop() = default;
    // Runs `call` on the loop's thread once the call under way there has returned. Called on any
    // thread (a worker's ready call). Never throws but for memory.
    virtual void Post(std::function<void()> call) = 0;
    // Runs `call` on the loop's thread after `delay`. Called on the loop's thread. Never throws
    // but for memory.
    virtual void PostAfter(std::chrono::milliseconds delay, std::function<void()> call) = 0;
};

// The time as the progress sees it; tests step it.
class TDropClock {
  public:
    virtual ~TDropClock() = default;
    virtual std::chrono::steady_clock::time_point Now() = 0;
};
// The steady clock.
TDropClock& SteadyClock();

class TDropPresenter {
  public:
    // How the files of an intake came: their failures are shown differently. Check: the files
    // that a checksum list names, checked against it. Sha256List: the logged files read again
    // for a SHA-256 checksum list.
    using TIntake = TIntakeKind;

    // A file that keeps the window waiting less than this shows no progress: nobody would
    // notice the wait, and the field would only flicker.
    static constexpr std::chrono::milliseconds ProgressDelay{300};
    // From one showing of the progress to the next: about four a second, often enough to
    // follow it.
    static constexpr std::chrono::milliseconds ProgressInterval{250};
    // How often the presenter looks whether progress is due while files are hashed: a fraction
    // of ProgressDelay, so that the progress shows on time, and rare enough to cost nothing.
    static constexpr std::chrono::milliseconds ProgressTick{50};
    // How soon the presenter looks at the results again while they keep coming: a drop of many
    // small files then wakes the window a few times rather than once per file, and shows
    // hundreds of entries in one edit of the log, while the results that may wait
    // (TDigestSession) last the workers longer than this.
    static constexpr std::chrono::milliseconds LookAgainSoonDelay{20};
    // How soon the presenter looks at the waiting lists again while a box or modal window holds
    // them back (its closing tells the window nothing): soon enough to follow the closing at
    // once, and the look costs nothing.
    static constexpr std::chrono::milliseconds LookAgainLaterDelay{100};

    // Reports to `view`, runs its own calls on `loop`, times the progress by `clock` and hands
    // the sessions it gives up to `reaper`; all four must outlive it. Never throws but for
    // memory.
    TDropPresenter(TDropView& view, TDropLoop& loop, TDropClock& clock, TSessionReaper& reaper);
    // Gives up the files being hashed, without a word to the view; calls it posted meanwhile do
    // nothing. Never throws.
    ~TDropPresenter();
    TDropPresenter(const TDropPresenter&) = delete;
    TDropPresenter& operator=(const TDropPresenter&) = delete;

    // The session options of the digests started from now on: the number of workers, a tap of
    // each file's bytes, a hold, a digest in place of HashFile (tests). Never throws.
    void SetDigestOptions(TDigestSession::TOptions options) { FOptions = std::move(options); }
    // Reads the first `limit` bytes of the checksum list at `path`, as ReadFileStart does and
    // throwing what it throws; called on a thread of its own.
    using TReadList = TListRead::TRead;
    // The read of the checksum lists started from now on: ReadFileStart when empty, a read that
    // blocks in tests. Never throws.
    void SetListReader(TReadList read) { FReadList = std::move(read); }
    // The read of the lists beside the files hashed from now on with nothing expected: the
    // system's when empty, a read that blocks in tests. Called on the workers. Never throws.
    void SetBesideReader(TListsBeside::TReadStart read) { FReadBeside = std::move(read); }

    // Starts hashing `paths` as one intake and returns true; false, without taking them, while
    // files are being hashed or when there are none. Each intake starts from no verdict: the
    // field's mark is cleared. A file that cannot be opened shows "Error #103 - Make sure you
    // are not choosing a folder."; in a drop every failed file then shows "Error #104 - Could
    // not get hash information." and the next one follows, while Open File shows any other
    // failure in the failure box. Throws what starting the session throws; nothing changed.
    bool Start(std::vector<std::string> paths, TIntake intake);
    // Hashes `paths` as a drop as soon as the window is free: at once when no files are being
    // hashed and no box or modal window is up, else once they are done; lists given meanwhile
    // wait their turn in the order given. Throws as Start does.
    void HashWhenFree(std::vector<std::string> paths);
    // Checks each of the checksum lists `lists` (paths) as soon as the window is free, as
    // StartCheck, in turn with the lists that HashWhenFree keeps waiting. Throws as Start does.
    void CheckWhenFree(std::vector<std::string> lists);
    // Starts an intake that reads the checksum list at `listPath` (its first
    // ExpectationTextLimit bytes) on a thread of its own, then hashes the files it names checked
    // against it, in the list's order, and returns true; false, without reading it, while files
    // are being hashed. The window is busy from the start: a list on a stalled share keeps it
    // waiting no more than a file does, and a cancel gives the read up at once. A listed file
    // that cannot be read shows no box and counts as missing; at the end, unless every listed
    // file matched, one box sums the list up. A list that cannot be read shows "Error #103 -
    // Make sure you are not choosing a folder.", one that names no file "<list> names no file
    // to check", and the intake ends. Throws std::system_error when no thread can be had.
    bool StartCheck(const std::string& listPath);
    // Starts an intake that reads again each file that `log` (the hash log's text, the system's
    // bytes) has an entry for, as a drop reads its files (its progress shown, Cancel stopping
    // it), and returns true; false, without starting, while files are being hashed. At its end
    // the files whose MD5 digest is still the logged one are written with their SHA-256 digests
    // to `chosen` with ".sha256" appended unless it ends so, as sha256sum writes them
    // (TSha256List), through the file writer; one box names the files left out (changed since
    // they were logged, missing or unreadable). The log and the field show nothing of it. A
    // list that cannot be written shows the failure box, an existing file left as it was; a
    // cancel writes nothing. A log without entries writes an empty list at once. Throws what
    // starting the session throws.
    bool StartSha256List(std::string_view chosen, std::string_view log);

    // Stops the files being hashed and shows nothing more of them: the rest of a drop is
    // skipped. The intake ends at once, or once the box that is up is dismissed; the field's
    // hover then names the file that got no digest and how many after it were skipped (a quit
    // request says nothing). Never throws but for memory.
    void Cancel();
    // Cancels, and closes the window once the intake has ended. Never throws.
    void CloseWhenFree();

    // True while files are being hashed, or the checksum list that names them is read. Never
    // throws.
    bool Busy() const { return FIntake != nullptr; }

  private:
    // Starts the intake `intake`: the window busy, the progress looked at from now on.
    void Begin(std::unique_ptr<TDropIntake> intake);
    // Starts the first waiting list if the window is free; looks again later while a box or
    // modal window is up. Throws as Start does.
    void StartWaiting();
    // Starts hashing `paths`, each checked against `expected`; with nothing expected, against
    // the lists beside it. Takes over from the read of the checksum list of a check under way.
    void StartWith(std::vector<std::string> paths, TIntake intake,
                   std::shared_ptr<const TExpectation> expected);
    // Starts the session of `paths` as one intake, each file's tap made by `newTap`, and returns
    // the intake: a new one, or the check's whose list was read.
    TDropIntake& StartSession(std::vector<std::string> paths, TIntake intake,
                              TDigestSession::TNewTap newTap);
    // Takes a file read again for the SHA-256 list into `list`.
    void TakeForList(TSha256List& list, const TFileDigest& result);
    // Writes `list` and shows the box that names the files left out of it.
    void WriteSha256List(const TSha256List& list);
    // Shows the results that are ready, in order, and ends the intake after the last: the field
    // takes the last digest, the log all their entries in one edit. Once a checksum list is
    // read, starts hashing the files it names. Never throws but as StartCheck does.
    void ShowResults();
    // Once the checksum list is read, hashes the files it names, or shows why none and ends.
    void TakeList();
    // Shows how far the file shown next has come, once it has kept the window waiting
    // ProgressDelay, then every ProgressInterval; looks again every ProgressTick while the
    // intake numbered `serial` goes on. Never throws.
    void ShowProgress(uint64_t serial);
    // Runs `show`, which shows a box about the intake: a cancel meanwhile waits for the box.
    void WithBoxUp(const std::function<void()>& show);
    // The verdict on the file at `path` whose `result` gave `digests`.
    TCheck CheckOf(const std::string& path, const TFileDigest& result,
                   const TDigestTexts& digests) const;
    void ShowDigest(const std::string& digest, const TCheck& check);
    // Marks the field with the drop's verdict and sum, once anything was checked.
    void ShowVerdict();
    void ShowFailure(const TFileDigest& result);
    // Gives up the session, puts back the field where the progress replaced it, writes the log,
    // frees the window and destroys the intake; then looks at the waiting lists.
    void End();
    bool Cancelled() const;
    // What the hover says of the files of `intake` that a cancel left unshown; "" when none was
    // left.
    std::string CancelledText(const TDropIntake& intake) const;
    // `step` of this presenter as a call for the loop: it does nothing once the presenter is
    // gone.
    std::function<void()> Posted(std::function<void()> step) const;
    // A wake for a new intake: posts ShowResults from any thread.
    std::shared_ptr<TIntakeWake> NewWake();

    TDropView& FView;
    TDropLoop& FLoop;
    TDropClock& FClock;
    TSessionReaper& FReaper;
    TDigestSession::TOptions FOptions;
    // What was given while the window was busy, in order: files to hash, or one list to check.
    struct TWaiting {
        std::vector<std::string> Paths;
        bool Check;
    };
    std::deque<TWaiting> FWaiting;
    // A look at the waiting lists is due later (LookAgainLaterDelay).
    bool FLookingAgainLater = false;
    TReadList FReadList;
    TListsBeside::TReadStart FReadBeside;
    // The intake under way; none between intakes.
    std::unique_ptr<TDropIntake> FIntake;
    uint64_t FIntakes = 0;  // how many were begun, to number them
    // False once the presenter is gone: the calls it posted then do nothing. Read and written on
    // the loop's thread only.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
