// The update run behind "Check for updates", apart from any window: it reports every step to a
// view and runs on a thread of its own, which closing the window stops.
#pragma once

#include "platform/LineList.h"
#include "platform/UrlDownload.h"
#include "update/ReleaseTrust.h"
#include "update/UpdateFiles.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

// What a run shows the user. The run calls it on the thread it runs on; a view that owns a
// window hands each call over to the window's thread.
class TUpdateView {
  public:
    virtual ~TUpdateView() = default;
    // Appends `line` (8-bit text) to the log as one new line.
    virtual void Log(const std::string& line) = 0;
    // Shows the message box `text` (8-bit text) and returns once the user has dismissed it, or
    // as soon as a stop is requested on `stop`.
    virtual void ShowMessage(const std::string& text, std::stop_token stop) = 0;
    // Shows every line of the release file list.
    virtual void ShowFileList(const TLineList& list) = 0;
    // The run has reached its end: one run per start of the updater, so the button goes off.
    virtual void DisableButton() = 0;
    // The run ended at `failure` before its end: the failure box says why, and the button stays
    // on for another run.
    virtual void ShowFailure(std::exception_ptr failure) = 0;
};

// One update run over the installation of the updater folder U. Each step is reported to the
// view as it happens; a run reports either DisableButton or ShowFailure last, unless it was
// stopped.
class TUpdateRun {
  public:
    // A run for the updater folder `programFolder` (U, with its trailing "/") that compares the
    // server's release with `installedRecord`, the installed version record as the window read
    // it, and reports to `view`, which must outlive the run. Never throws but std::bad_alloc.
    TUpdateRun(std::string programFolder, TLineList installedRecord, TUpdateView& view);
    // Stops a started run and waits for its thread, which still starts Sumstone again where the
    // run had asked it to quit.
    ~TUpdateRun();
    TUpdateRun(const TUpdateRun&) = delete;
    TUpdateRun& operator=(const TUpdateRun&) = delete;

    // The whole run, on the calling thread: reads the update setting, asks Sumstone to quit,
    // fetches the server version record and, for a new release, its file list (with the
    // publisher's key, the signed digest manifest too), rewrites the installed version record,
    // fetches up to ten listed files over the installed ones once the old Sumstone is gone
    // (waiting a bounded time for it, as the system may hold its files until then), starts
    // Sumstone again and has the button disabled.
    // A run that rewrote the installed version record and then failed to fetch a listed file
    // for what the server sent (an HTTP error, a body cut short, a bound of the download, a
    // digest other than the signed one), or was stopped meanwhile, puts the record's old bytes
    // back, so that the next run fetches the release again. A run that ends before its last slot
    // in any way (killed, the power lost, stopped) leaves the release noted as being installed
    // (InstallingNotePath): the next run removes what its fetch under way left behind and takes
    // the installed release as unknown, so that it fetches the release again, whatever the
    // record says. Each fetch that fails (unless the
    // run was stopped) logs one line after that step's lines that says why (FetchFailureReason):
    // what the server or the way to it did, a bound of the download, https or the publisher's
    // signature. With the publisher's key, a signed release older than the installed one
    // (OlderRelease) is refused as an unsigned one is; a refused release leaves neither its
    // manifest nor its signature behind.
    // A failure ends the run where it stands and goes to the view's ShowFailure, Sumstone not
    // started again: a setting that names no usable host (before any step), a fetched record or
    // list that cannot be read back, a note or an installed version record that cannot be
    // written.
    // Once a stop is requested on `stop`, the fetch under way ends at once, its file kept as it
    // was, no later step runs, and the run only starts Sumstone again (if it had asked it to
    // quit), logging nothing more. Never throws.
    void Run(std::stop_token stop);
    // Runs Run on a thread of its own and returns at once. Call it once at most.
    void Start();
    // Asks a started run to stop, as above; returns at once. Never throws.
    void Stop();
    // True once a started run has done all it does. Never throws.
    bool Ended() const { return FEnded.load(); }

    // The waits and the longest time of every fetch: the download's own, unless a test that
    // cannot wait minutes shortens them before the run starts.
    TDownloadPace Pace;

  private:
    void RunSteps();
    // The release that an earlier run was installing when it ended halfway, from its note; ""
    // when the note cannot be read; nothing when there is none. Never throws but for memory.
    std::optional<std::string> UnfinishedRelease() const;
    // Removes the temporary files that the fetches of a run killed halfway left in the folders
    // this run may write to, and in those of the unfinished release's listed files. Never
    // throws but for memory.
    void RemoveKilledFetches() const;
    // From "Checking for updates..." to the last listed file: compares the releases, then
    // fetches the list, trusts the release (with a key) and installs it. Returns whenever the
    // run goes on to start Sumstone again; throws as Run describes.
    void UpdateFromServerRecord(const TUpdateSetting& setting);
    // Fetches the file list of `release`. Nothing, after its reason and the box "Error, we will
    // have it fixed soon.", when the release names no list or the list is not fetched; nothing
    // and no box when the run was stopped.
    std::optional<TReleaseFileList> FetchFileList(const std::string& baseUrl,
                                                  const std::string& release);
    // The manifest of `release` once the holder of `publicKey` vouches for it and it is not
    // older than the installed release. Nothing otherwise, after its reason and the box "Error,
    // we will have it fixed soon.", its manifest and signature removed; nothing and no box
    // when the run was stopped.
    std::optional<TReleaseManifest> TrustRelease(const TReleaseFileList& listFile,
                                                 const std::string& release,
                                                 const TPublicKey& publicKey);
    // Shows the fetched list, rewrites the installed version record and fetches the listed
    // files (FetchListedFiles), putting the old record back where a file failed at the server.
    // Throws as Run describes.
    void InstallRelease(const TReleaseFileList& listFile, const std::string& baseUrl,
                        const TReleaseManifest* manifest);
    // The release's digest manifest, fetched beside `listFile` with its signature, once both
    // show that the holder of `publicKey` signed it for `release`. Nothing, after logging the
    // reason on one line, when either cannot be fetched or read, or the check fails.
    std::optional<TReleaseManifest> TrustedManifest(const TReleaseFileList& listFile,
                                                    const std::string& release,
                                                    const TPublicKey& publicKey);
    // Fetches the listed files of slots 0 to 9 over the installed ones; with a manifest, only
    // those it lists, and only with its digest. Logs "Updated " and the path for each file
    // replaced, and the reason for each that was not. Returns whether a
    // slot failed for what the server sent, or was cut off by a stop, so that the release is
    // not fully installed and may be fetched again.
    bool FetchListedFiles(const TLineList& list, const std::string& baseUrl,
                          const TReleaseManifest* manifest);
    // Options for one fetch of at most `maxBytes`, at the run's pace.
    TDownloadOptions FetchOptions(std::uint64_t maxBytes = LargestDownloadSize) const;
    // Fetches `url` whole into `localPath` within `options`, stopping with the run. Returns
    // Stored only when every byte is stored there, and otherwise why not, with no message.
    // When no fetch can be attempted at all, shows "An error occured - Make sure you are
    // online." and returns Failed with no cause. Never throws.
    TDownloadOutcome DownloadFile(const std::string& url, const std::string& localPath,
                                  TDownloadOptions options);
    // Logs `what` + ": " + the reason of a failed fetch made with `options` (FetchFailureReason),
    // unless the run was stopped.
    void LogFetchFailure(const std::string& what, const TDownloadOutcome& result,
                         const TDownloadOptions& options);
    // Once Sumstone was asked to quit, waits until no window titled "Sumstone" is published any
    // more and no process holds Sumstone's single-instance name, or SumstoneEndWait has passed.
    // `beforeReplacing` (the listed files come next) also waits until the system holds
    // Sumstone's program file no more (FileInUse), and no longer than until a stop is
    // requested. Never throws but for memory.
    void AwaitSumstoneEnd(bool beforeReplacing);
    // Starts Sumstone once the old one has ended (AwaitSumstoneEnd); first logs a line of its
    // own when the old one left word that its log was too large to keep (LogNotKeptName).
    // Never throws but for memory.
    void StartSumstone();
    bool Stopped() const { return FStop.stop_requested(); }

    // The installed version record as given, and the server version record once fetched. Only
    // the run's thread touches them while the run goes on.
    TLineList FInstalledRecord;
    TLineList FServerRecord;
    std::string FProgramFolder;
    TUpdateView& FView;
    std::stop_token FStop;
    // Set once Sumstone was asked to quit: from then on, the run ends by starting it again.
    bool FAskedSumstoneToQuit = false;
    // The release an earlier run left half installed (UnfinishedRelease), as the run began.
    std::optional<std::string> FUnfinished;
    // The server version record as it was fetched, line breaks and all: the installed record
    // is rewritten from these bytes, which FServerRecord, cut into lines, no longer holds.
    std::string FServerRecordText;
    std::atomic<bool> FEnded{false};
    // Last, so that it is stopped and joined before anything it uses goes.
    std::jthread FThread;
};
