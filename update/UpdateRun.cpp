#include "update/UpdateRun.h"

#include "platform/Exceptions.h"
#include "platform/FileInUse.h"
#include "platform/FileStream.h"
#include "platform/FileWriter.h"
#include "platform/NamedMutex.h"
#include "platform/PrivateFolder.h"
#include "platform/ProgramNames.h"
#include "platform/ShellStart.h"
#include "platform/TopWindows.h"
#include "update/FetchReasons.h"

#include <chrono>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

namespace {

// How long a run waits, before it starts Sumstone again, for the Sumstone it asked to quit to be
// gone: its window title withdrawn and its single-instance name let go, which a process gives up
// only as it ends. The request cancels a digest under way at once, however large its file, so
// that Sumstone is gone in a moment; what can hold it up is a read that does not return (a file
// on a stalled share), which it waits for before it ends. A new one started meanwhile would find
// it still running and refuse to start; past ten seconds it is started all the same.
constexpr std::chrono::milliseconds SumstoneEndWait{10000};
// How often the run looks again meanwhile: quick enough that the new Sumstone follows the old
// one without a pause the user notices.
constexpr std::chrono::milliseconds SumstoneEndPoll{50};

// The box of a release whose file list the run did not obtain, or could not trust.
constexpr char ListNotObtained[] = "Error, we will have it fixed soon.";

// Lets a listed file replace the installed one only when its bytes have the manifest's digest.
class TSha256Check : public TDownloadCheck {
  public:
    explicit TSha256Check(const TSha256& expected) : FExpected(expected) {}
    void Take(std::string_view bytes) override { FHasher.Update(bytes); }
    bool Accept() override { return FHasher.Finish() == FExpected; }

  private:
    TSha256 FExpected;
    TSha256Hasher FHasher;
};

}  // namespace

TUpdateRun::TUpdateRun(std::string programFolder, TLineList installedRecord, TUpdateView& view)
    : FInstalledRecord(std::move(installedRecord)),
      FProgramFolder(std::move(programFolder)),
      FView(view) {}

// The thread, the last field, is stopped and joined first.
TUpdateRun::~TUpdateRun() = default;

void TUpdateRun::Start() {
    FThread = std::jthread([this](std::stop_token stop) { Run(std::move(stop)); });
}

void TUpdateRun::Stop() { FThread.request_stop(); }

void TUpdateRun::Run(std::stop_token stop) {
    FStop = std::move(stop);
    try {
        RunSteps();
    } catch (...) {
        FView.ShowFailure(std::current_exception());
    }
    FEnded = true;
}

void TUpdateRun::RunSteps() {
    // The setting comes first: a run that does not know where to fetch from stops at its failure
    // box before it logs a line, asks Sumstone to quit or fetches anything.
    const TUpdateSetting setting = ReadUpdateSetting(FProgramFolder);
    if (Stopped()) return;
    FUnfinished = UnfinishedRelease();
    RemoveKilledFetches();

    // Sumstone may be replaced by this run, so it is asked to go first. Whether it was running
    // at all does not matter: it is started again at the end either way.
    FView.Log("Closing Sumstone...");
    FAskedSumstoneToQuit = true;
    PostQuit(SumstoneTitle);
    FView.Log("Sumstone Closed...");

    // Without the server's record there is nothing to compare; the user learns it from the
    // missing "Checking for updates..." and the reason the record was not fetched. The record is
    // read back whole: a server may not send more than its limit.
    const TDownloadOptions recordOptions = FetchOptions(ServerTextSizeLimit);
    const TDownloadOutcome record = DownloadFile(ServerRecordUrl(setting.BaseUrl),
                                                 ServerRecordPath(FProgramFolder), recordOptions);
    if (record.Result == TDownloadResult::Stored && !Stopped())
        UpdateFromServerRecord(setting);
    else
        LogFetchFailure("Server version record not fetched", record, recordOptions);

    // The run is over: Sumstone comes back whatever happened, also when the run was stopped,
    // and the button stays off, one run per start of the updater. Whether Sumstone could be
    // started is not ours to report.
    StartSumstone();
    if (Stopped()) return;
    FView.Log("Opening Sumstone...");
    FView.Log("Close Updater...");
    FView.DisableButton();
}

void TUpdateRun::UpdateFromServerRecord(const TUpdateSetting& setting) {
    FView.Log("Checking for updates...");
    FServerRecordText = ReadWholeFile(ServerRecordPath(FProgramFolder));
    FServerRecord.SetText(FServerRecordText);

    // A release that an earlier run left half installed is not the installed one, whatever the
    // record, which it had already rewritten, says.
    const std::string release = ReleaseVersion(FServerRecord);
    if (!FUnfinished && SameRelease(ReleaseVersion(FInstalledRecord), release)) {
        FView.ShowMessage("Your Sumstone is up-to-date", FStop);
        return;
    }
    const std::optional<TReleaseFileList> listFile = FetchFileList(setting.BaseUrl, release);
    if (!listFile) return;
    std::optional<TReleaseManifest> manifest;
    if (setting.PublicKey) {
        manifest = TrustRelease(*listFile, release, *setting.PublicKey);
        if (!manifest) return;
    }
    InstallRelease(*listFile, setting.BaseUrl, manifest ? &*manifest : nullptr);
}

std::optional<TReleaseFileList> TUpdateRun::FetchFileList(const std::string& baseUrl,
                                                          const std::string& release) {
    // A release whose version cannot be part of a file name has no list we could store. A fetch
    // that failed because the run was stopped is no news for the user, who has gone.
    std::optional<TReleaseFileList> listFile = ReleaseFileList(FProgramFolder, baseUrl, release);
    if (!listFile) {
        FView.ShowMessage(ListNotObtained, FStop);
        return std::nullopt;
    }
    const TDownloadOptions listOptions = FetchOptions(ServerTextSizeLimit);
    const TDownloadOutcome listResult =
        DownloadFile(listFile->Url, listFile->LocalPath, listOptions);
    if (Stopped()) return std::nullopt;
    if (listResult.Result != TDownloadResult::Stored) {
        LogFetchFailure("Release file list not fetched", listResult, listOptions);
        FView.ShowMessage(ListNotObtained, FStop);
        return std::nullopt;
    }
    return listFile;
}

std::optional<TReleaseManifest> TUpdateRun::TrustRelease(const TReleaseFileList& listFile,
                                                         const std::string& release,
                                                         const TPublicKey& publicKey) {
    // A release that the key does not vouch for is a list not obtained: nothing of it is shown
    // or installed, and the next run tries the release again. Nor is a signed release older
    // than the installed one, which a server may replay to bring back what a newer release
    // mended; a publisher withdraws a release by publishing a higher one.
    std::optional<TReleaseManifest> manifest = TrustedManifest(listFile, release, publicKey);
    if (Stopped()) return std::nullopt;
    const std::string installed = ReleaseVersion(FInstalledRecord);
    if (manifest && OlderRelease(release, installed)) {
        FView.Log("Release refused: older than the installed " + installed);
        manifest.reset();
    }
    if (!manifest) {
        FView.ShowMessage(ListNotObtained, FStop);
        // What the server sent for a refused release is of no use to anyone.
        std::error_code ignored;
        std::filesystem::remove(listFile.ManifestPath, ignored);
        std::filesystem::remove(listFile.SignaturePath, ignored);
    }
    return manifest;
}

void TUpdateRun::InstallRelease(const TReleaseFileList& listFile, const std::string& baseUrl,
                                const TReleaseManifest* manifest) {
    TLineList list;
    list.LoadFromFile(listFile.LocalPath);
    FView.ShowFileList(list);

    // The record names the new release before any file arrives. Where a file then fails for
    // what the server sent, the old record comes back at the end, so that the next run fetches
    // the release again; a file that the system refuses to store (a program still running)
    // would fail the same way at every run, and does not bring the release back. A record that
    // could not be read before has nothing to come back to.
    if (Stopped()) return;
    const std::string recordPath = InstalledRecordPath(FProgramFolder);
    std::optional<std::string> previousRecord;
    try {
        previousRecord = ReadWholeFile(recordPath);
    } catch (const EStreamError&) {
    }
    // The note comes first and goes last, so that a run that ends anywhere between (killed,
    // the power lost) leaves it for the next run, which fetches the release again.
    const std::string note = InstallingNotePath(FProgramFolder);
    WriteWholeFile(note, ReleaseVersion(FServerRecord) + "\r\n");
    std::error_code ignored;
    try {
        RewriteInstalledRecord(recordPath, FServerRecordText);
    } catch (...) {
        std::filesystem::remove(note, ignored);  // nothing installed, nothing to finish
        throw;
    }

    // The files of a Sumstone that still runs cannot be replaced where the system holds them
    // (Windows: its program and libraries); the one asked to quit is let go first.
    AwaitSumstoneEnd(true);
    bool consistent = true;
    if (FetchListedFiles(list, baseUrl, manifest)) {
        consistent = false;
        if (previousRecord) {
            try {
                WriteWholeFile(recordPath, *previousRecord);
                consistent = true;
            } catch (const EStreamError&) {
                // The record then names the release although a file is missing, and the run
                // says no more of it than of the missing file; the note makes the next run
                // fetch the release again.
            }
        }
    }
    // A stopped run has not taken every slot: the next one does.
    if (consistent && !Stopped()) std::filesystem::remove(note, ignored);
}

std::optional<std::string> TUpdateRun::UnfinishedRelease() const {
    const std::string note = InstallingNotePath(FProgramFolder);
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(note, error))) return std::nullopt;
    try {
        TLineList lines;
        lines.LoadFromFile(note);
        return lines.Line(0);
    } catch (const EStreamError&) {
        return std::string();
    }
}

void TUpdateRun::RemoveKilledFetches() const {
    const auto folderOf = [](const std::string& path) {
        return std::filesystem::path(path).parent_path().string();
    };
    std::set<std::string> folders = {folderOf(ServerRecordPath(FProgramFolder)),
                                     ReleaseListFolder(FProgramFolder),
                                     folderOf(InstalledRecordPath(FProgramFolder))};
    const std::optional<TReleaseFileList> listFile =
        FUnfinished ? ReleaseFileList(FProgramFolder, {}, *FUnfinished) : std::nullopt;
    if (listFile) {
        try {
            TLineList list;
            list.LoadFromFile(listFile->LocalPath);
            for (size_t slot = 0; slot < SlotCount; ++slot)
                if (const std::optional<std::string> path = SlotPath(list, slot))
                    folders.insert(folderOf(ListedFile(FProgramFolder, {}, *path).LocalPath));
        } catch (const EStreamError&) {
            // Without its list, the next fetch into each folder removes what is left there.
        }
    }
    for (const std::string& folder : folders) RemoveWriteLeftovers(folder);
}

bool TUpdateRun::FetchListedFiles(const TLineList& list, const std::string& baseUrl,
                                  const TReleaseManifest* manifest) {
    bool failedAtTheServer = false;
    for (size_t slot = 0; slot < SlotCount; ++slot) {
        // The slots left are not fetched.
        if (Stopped()) return true;
        const std::optional<std::string> path = SlotPath(list, slot);
        if (!path) continue;
        const TListedFile file = ListedFile(FProgramFolder, baseUrl, *path);
        TDownloadOptions options = FetchOptions();
        // A file that the publisher did not sign never reaches the installation.
        std::optional<TSha256Check> check;
        if (manifest != nullptr) {
            const TSha256* digest = manifest->Find(*path);
            if (digest == nullptr) {
                FView.Log("Not updated " + *path + ": the publisher did not sign it");
                continue;
            }
            options.Check = &check.emplace(*digest);
        }
        const TDownloadOutcome result = DownloadFile(file.Url, file.LocalPath, options);
        if (result.Result == TDownloadResult::Stored) {
            FView.Log("Updated " + *path);
            continue;
        }
        LogFetchFailure("Not updated " + *path, result, options);
        failedAtTheServer = failedAtTheServer || FailedAtTheServer(result.Result);
    }
    return failedAtTheServer;
}

std::optional<TReleaseManifest> TUpdateRun::TrustedManifest(const TReleaseFileList& listFile,
                                                            const std::string& release,
                                                            const TPublicKey& publicKey) {
    try {
        const TDownloadOptions options = FetchOptions(ServerTextSizeLimit);
        for (const auto& [url, path] : {std::pair(listFile.ManifestUrl, listFile.ManifestPath),
                                        std::pair(listFile.SignatureUrl, listFile.SignaturePath)}) {
            const TDownloadOutcome result = DownloadFile(url, path, options);
            if (result.Result == TDownloadResult::Stored) continue;
            const std::optional<std::string> reason = FetchFailureReason(result, options);
            throw EUntrustedRelease("its signed digest manifest could not be fetched" +
                                    (reason ? " (" + *reason + ")" : std::string()));
        }
        return VerifyReleaseManifest(publicKey, ReadWholeFile(listFile.ManifestPath),
                                     ReadWholeFile(listFile.SignaturePath), release);
    } catch (const EStreamError&) {
        FView.Log(
            "Release not signed by the publisher: its signed digest manifest could not be read");
    } catch (const EUntrustedRelease& e) {
        if (!Stopped()) FView.Log("Release not signed by the publisher: " + e.Message());
    }
    return std::nullopt;
}

TDownloadOptions TUpdateRun::FetchOptions(std::uint64_t maxBytes) const {
    TDownloadOptions options;
    options.MaxBytes = maxBytes;
    options.Pace = Pace;
    return options;
}

void TUpdateRun::LogFetchFailure(const std::string& what, const TDownloadOutcome& result,
                                 const TDownloadOptions& options) {
    if (Stopped()) return;
    if (const std::optional<std::string> reason = FetchFailureReason(result, options))
        FView.Log(what + ": " + *reason);
}

TDownloadOutcome TUpdateRun::DownloadFile(const std::string& url, const std::string& localPath,
                                          TDownloadOptions options) {
    options.Stop = FStop;
    try {
        return MapStandardFailures([&] { return DownloadWithCause(url, localPath, options); });
    } catch (const Exception&) {
        // The download could not even be attempted: the box says so, and no cause follows.
        FView.ShowMessage("An error occured - Make sure you are online.", FStop);
        return {};
    }
}

void TUpdateRun::AwaitSumstoneEnd(bool beforeReplacing) {
    if (!FAskedSumstoneToQuit) return;
    const auto giveUp = std::chrono::steady_clock::now() + SumstoneEndWait;
    const std::string program = MainProgramPath(FProgramFolder);
    // The title goes first, as the window closes; the name as the process ends, and the
    // program's file only once the system has let go of it, which may take a while after (a
    // slow exit, a loaded machine). Starting the new one needs only the name free.
    while ((FindTopWindow(SumstoneTitle) || NamedMutexHeld(SumstoneInstanceName) ||
            (beforeReplacing && FileInUse(program))) &&
           std::chrono::steady_clock::now() < giveUp && !(beforeReplacing && Stopped()))
        std::this_thread::sleep_for(SumstoneEndPoll);
}

void TUpdateRun::StartSumstone() {
    if (!FAskedSumstoneToQuit) return;
    AwaitSumstoneEnd(false);
    // A Sumstone whose log was too large to keep across the restart said so as it ended; the
    // user learns here why the new one starts without it.
    const std::string folder = PrivateFolder();
    std::error_code ignored;
    if (!folder.empty() && std::filesystem::remove(folder + "/" + LogNotKeptName, ignored) &&
        !Stopped())
        FView.Log("Sumstone's hash log was larger than " +
                  std::to_string(KeptWorkLimit / (1024 * 1024)) +
                  " MiB and could not be kept: Sumstone starts again with an empty log");
    ShellStart(MainProgramPath(FProgramFolder));
}
