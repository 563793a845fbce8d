#include "UpdateRun.h"

#include "Exceptions.h"
#include "FileStream.h"
#include "ShellStart.h"
#include "TopWindows.h"

#include <chrono>
#include <utility>

namespace {

// The title that Sumstone's window bears, by which the run asks it to quit and waits for it.
constexpr char SumstoneTitle[] = "Sumstone";

// How long a run waits, before it starts Sumstone again, for the Sumstone it asked to quit to be
// gone. One that was hashing a large file when the request came ends only once that file is
// done, and a new one started meanwhile would find it still running and refuse to start; ten
// seconds let a file of a few gigabytes finish. Past that the new one is started all the same.
constexpr std::chrono::milliseconds SumstoneEndWait{10000};
// How often the run looks again meanwhile: quick enough that the new Sumstone follows the old
// one without a pause the user notices.
constexpr std::chrono::milliseconds SumstoneEndPoll{50};

// The server version record and the release file list are read back whole: a server may not
// send more than their limit.
TDownloadOptions ServerTextDownload() {
    TDownloadOptions options;
    options.MaxBytes = ServerTextSizeLimit;
    return options;
}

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
    : version(std::move(installedRecord)), FProgramFolder(std::move(programFolder)), FView(view) {}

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

    // Sumstone may be replaced by this run, so it is asked to go first. Whether it was running
    // at all does not matter: it is started again at the end either way.
    FView.Log("Closing Sumstone...");
    FAskedSumstoneToQuit = true;
    PostQuit(SumstoneTitle);
    FView.Log("Sumstone Closed...");

    // Without the server's record there is nothing to compare; the user learns it only from
    // the missing "Checking for updates...".
    if (DownloadFile(ServerRecordUrl(setting.BaseUrl), ServerRecordPath(FProgramFolder),
                     ServerTextDownload()) &&
        !Stopped())
        UpdateFromServerRecord(setting);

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
    const std::string& baseUrl = setting.BaseUrl;
    FView.Log("Checking for updates...");
    FServerRecordText = ReadWholeFile(ServerRecordPath(FProgramFolder));
    versioninfo.SetText(FServerRecordText);

    const std::string release = ReleaseVersion(versioninfo);
    if (SameRelease(ReleaseVersion(version), release)) {
        FView.ShowMessage("Your Sumstone is up-to-date", FStop);
        return;
    }

    // A release whose version cannot be part of a file name has no list we could store. A fetch
    // that failed because the run was stopped is no news for the user, who has gone.
    const std::optional<TReleaseFileList> listFile =
        ReleaseFileList(FProgramFolder, baseUrl, release);
    const bool listFetched =
        listFile && DownloadFile(listFile->Url, listFile->LocalPath, ServerTextDownload());
    if (Stopped()) return;
    if (!listFetched) {
        FView.ShowMessage("Error, we will have it fixed soon.", FStop);
        return;
    }
    // With a publisher's key, a release that the key does not vouch for is a list not obtained:
    // nothing of it is shown or installed, and the next run tries the release again.
    std::optional<TReleaseManifest> manifest;
    if (setting.PublicKey) {
        manifest = TrustedManifest(*listFile, release, *setting.PublicKey);
        if (Stopped()) return;
        if (!manifest) {
            FView.ShowMessage("Error, we will have it fixed soon.", FStop);
            return;
        }
    }

    TLineList list;
    list.LoadFromFile(listFile->LocalPath);
    FView.ShowFileList(list);

    // The record names the new release before any file arrives: files that fail now are not
    // fetched again by a later run, which finds this release installed.
    if (Stopped()) return;
    RewriteInstalledRecord(InstalledRecordPath(FProgramFolder), FServerRecordText);

    for (size_t slot = 0; slot < SlotCount && !Stopped(); ++slot) {
        const std::optional<std::string> path = SlotPath(list, slot);
        if (!path) continue;
        const TListedFile file = ListedFile(FProgramFolder, baseUrl, *path);
        if (FetchListedFile(file, *path, manifest ? &*manifest : nullptr))
            FView.Log("Updated " + *path);
    }
}

std::optional<TReleaseManifest> TUpdateRun::TrustedManifest(const TReleaseFileList& listFile,
                                                            const std::string& release,
                                                            const TPublicKey& publicKey) {
    try {
        if (!DownloadFile(listFile.ManifestUrl, listFile.ManifestPath, ServerTextDownload()) ||
            !DownloadFile(listFile.SignatureUrl, listFile.SignaturePath, ServerTextDownload()))
            throw EUntrustedRelease("its signed digest manifest could not be fetched");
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

bool TUpdateRun::FetchListedFile(const TListedFile& file, const std::string& path,
                                 const TReleaseManifest* manifest) {
    if (manifest == nullptr) return DownloadFile(file.Url, file.LocalPath);
    // A file that the publisher did not sign never reaches the installation.
    const TSha256* digest = manifest->Find(path);
    if (digest == nullptr) return false;
    TSha256Check check(*digest);
    TDownloadOptions options;
    options.Check = &check;
    return DownloadFile(file.Url, file.LocalPath, options);
}

bool TUpdateRun::DownloadFile(const std::string& url, const std::string& localPath,
                              TDownloadOptions options) {
    options.Stop = FStop;
    try {
        return MapStandardFailures(
            [&] { return DownloadToFile(url, localPath, options) == TDownloadResult::Stored; });
    } catch (const Exception&) {
        // The download could not even be attempted; a plain failure to fetch says nothing.
        FView.ShowMessage("An error occured - Make sure you are online.", FStop);
        return false;
    }
}

void TUpdateRun::StartSumstone() {
    if (!FAskedSumstoneToQuit) return;
    const auto giveUp = std::chrono::steady_clock::now() + SumstoneEndWait;
    while (FindTopWindow(SumstoneTitle) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(SumstoneEndPoll);
    ShellStart(MainProgramPath(FProgramFolder));
}
