// The updater's one window: the button that starts an update, the run's log and the file list.
#pragma once

#include "LineList.h"
#include "ProgramFolder.h"

#include <QWidget>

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
    // The update run behind "Check for updates".
    void updatebuttonClick();

  private:
    std::string FProgramFolder;
};
