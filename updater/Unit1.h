// The updater's one window: the button that starts an update, the run's log and the file list.
// The run itself goes on beside the window (TUpdateRun); the window only shows what it reports.
#pragma once

#include "platform/LineList.h"
#include "platform/ProgramFolder.h"
#include "update/UpdateRun.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <string>

class QCloseEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TSkinPictureView;

class TForm1 : public QWidget, public TUpdateView {
    Q_OBJECT
  public:
    // Builds the window and runs FormCreate, whose failure shows the failure box before the
    // window is shown; the window is built either way. `programFolder` is U, the updater's
    // program folder with its trailing "/". Never throws.
    explicit TForm1(std::string programFolder = ProgramFolder(), QWidget* parent = nullptr);
    // Stops a run under way and waits for its last step (see TUpdateRun::Stop).
    ~TForm1() override;

    // Controls from back to front, as painted.
    TSkinPictureView* background;
    QLabel* noticelabel;
    QLabel* LogLabel;
    QLabel* filestoupdatelabel;
    QPlainTextEdit* LogMemo;
    QPushButton* updatebutton;
    QPlainTextEdit* UpdateList;

    // The installed version record, as read when the window was created (empty when it could
    // not be read); each run compares the server's release with it.
    TLineList version;

    // Reads the installed version record into `version`. Throws EFOpenError when the record
    // cannot be opened (missing, or held open for writing elsewhere) and EReadError when
    // reading fails; `version` then stays empty.
    void FormCreate();
    // Where a package manager keeps this install up to date (UpdatedByPackageManager), says so
    // in the log and turns the button off for good: nothing is fetched and Sumstone is not
    // closed. Does nothing elsewhere. Never throws but std::bad_alloc.
    void LeaveUpdatesToPackageManager();
    // "Check for updates": starts the update run (TUpdateRun::Run) beside the window and returns
    // at once; the window paints, moves and closes meanwhile. A click while a run goes on does
    // nothing. Never throws but std::bad_alloc.
    void updatebuttonClick();

    // The run's reports, made on the run's thread and shown on the window's (TUpdateView).
    void Log(const std::string& line) override;
    void ShowMessage(const std::string& text, std::stop_token stop) override;
    void ShowFileList(const TLineList& list) override;
    void DisableButton() override;
    void ShowFailure(std::exception_ptr failure) override;

  signals:
    // A run has shown its last report: the button went off, or the failure box was dismissed.
    // A run that closing the window stopped shows none.
    void RunEnded();

  protected:
    // Closing the window stops a run under way: the fetch in progress ends at once, its file as
    // it was, and Sumstone is started again if the run had asked it to quit.
    void closeEvent(QCloseEvent* event) override;

  private:
    std::string FProgramFolder;
    // Last, so that a run under way is stopped and joined before the controls it reports to go.
    std::unique_ptr<TUpdateRun> FRun;
};
