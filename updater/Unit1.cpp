#include "Unit1.h"

#include "Application.h"
#include "Dialogs.h"
#include "Exceptions.h"
#include "FileStream.h"
#include "Fonts.h"
#include "Jpeg.h"
#include "LineList.h"
#include "ReleaseTrust.h"
#include "ShellStart.h"
#include "TopWindows.h"
#include "UpdateFiles.h"
#include "UpdaterSkin.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QThread>

#include <optional>

namespace {

// How long a run waits, before it starts Sumstone again, for the Sumstone it asked to quit to be
// gone. One that was hashing a large file when the request came ends only once that file is
// done, and a new one started meanwhile would find it still running and refuse to start; ten
// seconds let a file of a few gigabytes finish. Past that the new one is started all the same.
constexpr int SumstoneEndWaitMs = 10000;
// How often the run looks again meanwhile, repainting its window between looks.
constexpr int SumstoneEndPollMs = 50;

// The colour of an inactive window's title bar in the classic desktop scheme the window was
// drawn for; this platform has no such system colour of its own.
const QColor InactiveCaptionColor(191, 205, 219);

QLabel* WhiteLabel(QWidget* parent, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    label->move(left, top);
    label->adjustSize();
    return label;
}

QPlainTextEdit* ReadOnlyField(QWidget* parent, const QRect& geometry) {
    auto* field = new QPlainTextEdit(parent);
    field->setGeometry(geometry);
    field->setReadOnly(true);
    // Read-only, yet the user may select and copy by mouse and by keyboard.
    field->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    field->setFocusPolicy(Qt::StrongFocus);
    field->setTabChangesFocus(true);
    field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A path longer than the field breaks at its edge: wrapping changes only what is shown.
    field->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    return field;
}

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

TForm1::TForm1(std::string programFolder, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      FProgramFolder(std::move(programFolder)) {
    // A tool window in looks only: Qt::Tool would make it a transient of the application on
    // X11, and window managers leave such windows out of the taskbar.
    setWindowTitle(QStringLiteral("Sumstone Updater"));
    setFixedSize(220, 460);
    setFont(WindowFont());
    setWindowIcon(UpdaterSkin::UpdaterIcon());

    background = new QLabel(this);
    background->setGeometry(0, 0, 220, 460);
    background->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The picture travels inside the program; should it not decode, the failure box says so
    // and the window still works without it.
    Guarded([this] {
        background->setPixmap(
            QPixmap::fromImage(LoadJpeg(QString::fromLatin1(UpdaterSkin::Background))));
    });

    noticelabel = WhiteLabel(this, QStringLiteral("Keeps Sumstone up to date"), 36, 445);
    LogLabel = WhiteLabel(this, QStringLiteral("Log:"), 8, 35);
    filestoupdatelabel =
        WhiteLabel(this, QStringLiteral("Following files will be updated:"), 8, 133);

    LogMemo = ReadOnlyField(this, QRect(8, 50, 210, 77));
    LogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    updatebutton = new QPushButton(QStringLiteral("Check for updates"), this);
    updatebutton->setGeometry(16, 8, 185, 25);
    updatebutton->setDefault(true);
    updatebutton->setFocusPolicy(Qt::StrongFocus);

    UpdateList = ReadOnlyField(this, QRect(8, 149, 209, 297));
    UpdateList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette listPalette = UpdateList->palette();
    listPalette.setColor(QPalette::Base, InactiveCaptionColor);
    UpdateList->setPalette(listPalette);

    setTabOrder(LogMemo, updatebutton);
    setTabOrder(updatebutton, UpdateList);
    LogMemo->setFocus();

    GuardedSlot(updatebutton, &QPushButton::clicked, this, &TForm1::updatebuttonClick);

    Guarded([this] { FormCreate(); });
}

void TForm1::FormCreate() { version.LoadFromFile(InstalledRecordPath(FProgramFolder)); }

void TForm1::updatebuttonClick() {
    // The setting comes first: a run that does not know where to fetch from stops at its failure
    // box before it logs a line, asks Sumstone to quit or fetches anything.
    const TUpdateSetting setting = ReadUpdateSetting(FProgramFolder);
    const std::string& baseUrl = setting.BaseUrl;

    // Sumstone may be replaced by this run, so it is asked to go first. Whether it was running
    // at all does not matter: it is started again at the end either way.
    Log(QStringLiteral("Closing Sumstone..."));
    CloseProgram(QStringLiteral("Sumstone"));
    Log(QStringLiteral("Sumstone Closed..."));

    // Without the server's record there is nothing to compare; the user learns it only from
    // the missing "Checking for updates...".
    if (DownloadFile(ServerRecordUrl(baseUrl), ServerRecordPath(FProgramFolder),
                     ServerTextDownload()))
        UpdateFromServerRecord(setting);

    // The run is over: Sumstone comes back whatever happened, and the button stays off, one run
    // per start of the updater. Whether Sumstone could be started is not ours to report.
    WaitUntilSumstoneEnded();
    ShellStart(MainProgramPath(FProgramFolder));
    Log(QStringLiteral("Opening Sumstone..."));
    Log(QStringLiteral("Close Updater..."));
    updatebutton->setEnabled(false);
}

void TForm1::UpdateFromServerRecord(const TUpdateSetting& setting) {
    const std::string& baseUrl = setting.BaseUrl;
    Log(QStringLiteral("Checking for updates..."));
    FServerRecordText = ReadWholeFile(ServerRecordPath(FProgramFolder));
    versioninfo.SetText(FServerRecordText);

    const std::string release = ReleaseVersion(versioninfo);
    if (SameRelease(ReleaseVersion(version), release)) {
        Dialogs().ShowMessage(QStringLiteral("Your Sumstone is up-to-date"));
        return;
    }

    // A release whose version cannot be part of a file name has no list we could store.
    const std::optional<TReleaseFileList> listFile =
        ReleaseFileList(FProgramFolder, baseUrl, release);
    if (!listFile || !DownloadFile(listFile->Url, listFile->LocalPath, ServerTextDownload())) {
        Dialogs().ShowMessage(QStringLiteral("Error, we will have it fixed soon."));
        return;
    }
    // With a publisher's key, a release that the key does not vouch for is a list not obtained:
    // nothing of it is shown or installed, and the next run tries the release again.
    std::optional<TReleaseManifest> manifest;
    if (!setting.PublicKey.empty()) {
        manifest = TrustedManifest(*listFile, release, setting.PublicKey);
        if (!manifest) {
            Dialogs().ShowMessage(QStringLiteral("Error, we will have it fixed soon."));
            return;
        }
    }

    TLineList list;
    list.LoadFromFile(listFile->LocalPath);
    QStringList shown;
    for (size_t i = 0; i < list.Count(); ++i) shown << QString::fromLocal8Bit(list.Line(i));
    UpdateList->setPlainText(shown.join('\n'));

    // The record names the new release before any file arrives: files that fail now are not
    // fetched again by a later run, which finds this release installed.
    RewriteInstalledRecord(InstalledRecordPath(FProgramFolder), FServerRecordText);

    for (size_t slot = 0; slot < SlotCount; ++slot) {
        const std::optional<std::string> path = SlotPath(list, slot);
        if (!path) continue;
        const TListedFile file = ListedFile(FProgramFolder, baseUrl, *path);
        if (FetchListedFile(file, *path, manifest ? &*manifest : nullptr))
            Log(QStringLiteral("Updated ") + QString::fromLocal8Bit(*path));
    }
}

std::optional<TReleaseManifest> TForm1::TrustedManifest(const TReleaseFileList& listFile,
                                                        const std::string& release,
                                                        const std::string& publicKey) {
    try {
        if (!DownloadFile(listFile.ManifestUrl, listFile.ManifestPath, ServerTextDownload()) ||
            !DownloadFile(listFile.SignatureUrl, listFile.SignaturePath, ServerTextDownload()))
            throw EUntrustedRelease("its signed digest manifest could not be fetched");
        return VerifyReleaseManifest(publicKey, ReadWholeFile(listFile.ManifestPath),
                                     ReadWholeFile(listFile.SignaturePath), release);
    } catch (const EStreamError&) {
        Log(
            QStringLiteral("Release not signed by the publisher: its signed digest manifest "
                           "could not be read"));
    } catch (const EUntrustedRelease& e) {
        Log(QStringLiteral("Release not signed by the publisher: ") +
            QString::fromLocal8Bit(e.Message()));
    }
    return std::nullopt;
}

bool TForm1::FetchListedFile(const TListedFile& file, const std::string& path,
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

bool TForm1::CloseProgram(const QString& title) { return PostQuit(title.toStdString()); }

bool TForm1::DownloadFile(const std::string& url, const std::string& localPath,
                          const TDownloadOptions& options) {
    try {
        return MapStandardFailures(
            [&] { return DownloadToFile(url, localPath, options) == TDownloadResult::Stored; });
    } catch (const Exception&) {
        // The download could not even be attempted; a plain failure to fetch says nothing.
        Dialogs().ShowMessage(QStringLiteral("An error occured - Make sure you are online."));
        return false;
    }
}

void TForm1::WaitUntilSumstoneEnded() {
    QElapsedTimer waited;
    waited.start();
    while (FindTopWindow("Sumstone") && waited.elapsed() < SumstoneEndWaitMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(SumstoneEndPollMs);
    }
}

void TForm1::Log(const QString& line) {
    LogMemo->appendPlainText(line);
    LogMemo->viewport()->repaint();
}
