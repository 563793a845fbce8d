// The updater's one window: the button that starts an update, the run's log and the file list.
#pragma once

#include "LineList.h"
#include "ProgramFolder.h"
#include "ReleaseTrust.h"
#include "UpdateFiles.h"
#include "UrlDownload.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TForm1 : public QWidget {
    Q_OBJECT
  public:
    // Builds the window and runs FormCreate, whose failure shows the failure box before the
    // window is shown; the window is built either way. `programFolder` is U, the updater's
    // program folder with its trailing "/". Never throws.
    explicit TForm1(std::string programFolder = ProgramFolder(), QWidget* parent = nullptr);

    // Controls from back to front, as painted.
    QLabel* background;
    QLabel* noticelabel;
    QLabel* LogLabel;
    QLabel* filestoupdatelabel;
    QPlainTextEdit* LogMemo;
    QPushButton* updatebutton;
    QPlainTextEdit* UpdateList;

    // The installed version record, as read when the window was created (empty when it could
    // not be read), and the server version record of the current run.
    TLineList version;
    TLineList versioninfo;

    // U, the folder every path of the updater starts from.
    const std::string& ProgramFolderPath() const { return FProgramFolder; }

    // Reads the installed version record into `version`. Throws EFOpenError when the record
    // cannot be opened (missing, or held open for writing elsewhere) and EReadError when
    // reading fails; `version` then stays empty.
    void FormCreate();
    // The update run behind "Check for updates": asks Sumstone to quit, fetches the server
    // version record and, for a new release, its file list, rewrites the installed version
    // record, fetches up to ten listed files, starts Sumstone again once the old one is gone
    // (waiting a bounded time for it) and disables the button. Throws before any step, Sumstone
    // left running and nothing fetched, when the update setting names no usable host or cannot be
    // read (see ReadUpdateSetting). Throws (and so ends the run where it stands, the button still
    // enabled and Sumstone not started) EFOpenError or EReadError when a fetched record or list
    // cannot be read back, and EFCreateError or EWriteError when the installed version record
    // cannot be rewritten.
    void updatebuttonClick();

    // Asks the program whose top-level window bears `title` to quit, without waiting for it to
    // end. Returns true when the request was handed over; false when no window bears the title
    // or the request could not be sent. Never throws.
    bool CloseProgram(const QString& title);
    // Fetches `url` whole into `localPath`, within the limits and the check of `options`.
    // Returns true only when every byte is stored there; false, with no message, when the fetch
    // fails. When no fetch can be attempted at all, shows "An error occured - Make sure you are
    // online." and returns false. Never throws.
    bool DownloadFile(const std::string& url, const std::string& localPath,
                      const TDownloadOptions& options = {});

  private:
    // From "Checking for updates..." to the last listed file: reads the fetched server record,
    // and for a new release fetches its file list (with a publisher's key, checks the release's
    // signed manifest too), rewrites the installed version record and fetches the listed files.
    // Returns normally whenever the run goes on to start Sumstone again; throws as
    // updatebuttonClick does.
    void UpdateFromServerRecord(const TUpdateSetting& setting);
    // The release's digest manifest, fetched beside `listFile` with its signature, once both
    // show that the holder of `publicKey` signed it for `release`. Nothing, after logging the
    // reason on one line, when either cannot be fetched or read, or the check fails.
    std::optional<TReleaseManifest> TrustedManifest(const TReleaseFileList& listFile,
                                                    const std::string& release,
                                                    const std::string& publicKey);
    // Fetches a listed file over the installed one; with a manifest, only when the manifest
    // lists `path` and the fetched bytes have its digest. Returns whether the file was replaced.
    bool FetchListedFile(const TListedFile& file, const std::string& path,
                         const TReleaseManifest* manifest);
    // Returns once no window titled "Sumstone" is published, or after SumstoneEndWaitMs; the
    // window keeps painting meanwhile but takes no input. Never throws.
    void WaitUntilSumstoneEnded();
    // Appends `line` to the log as one new line, shown at once although the run holds the
    // user-interface thread.
    void Log(const QString& line);

    std::string FProgramFolder;
    // The server version record as it was fetched, line breaks and all: the installed record
    // is rewritten from these bytes, which `versioninfo` alone, cut into lines, no longer holds.
    std::string FServerRecordText;
};
