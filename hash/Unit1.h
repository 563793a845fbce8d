// The hash window: a frameless face with the digest field, the hash log and the buttons that open,
// save and clear, start the updater, show the About window, minimise and close.
#pragma once

#include "Controls.h"
#include "Dialogs.h"
#include "ProgramFolder.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <string>

class QLineEdit;
class QPlainTextEdit;
class TDroppedFiles;
class TForm2;
class TPublishedTitle;
class TWindowMove;

class TForm1 : public QWidget {
    Q_OBJECT
  public:
    // Builds the window and its controls, then runs FormCreate. The window stays hidden.
    // `programFolder` is M, the program's folder with its trailing "/", below which the updater
    // lies. Never throws: a picture that cannot be shown reaches the failure box, and the window
    // works without it.
    explicit TForm1(std::string programFolder = ProgramFolder(), QWidget* parent = nullptr);
    ~TForm1() override;

    // True when FormCreate found another instance running and the user has been told so; the
    // window must then never be shown and the program ends.
    bool Refused() const { return FRefused; }

    // The About window that "?" shows; until one is given, "?" does nothing.
    void SetAboutWindow(TForm2* aboutWindow) { FAboutWindow = aboutWindow; }

    // Controls, by their names on the form, from back to front as painted. The two fields are
    // last: they lie in front of every picture and label.
    TImage* body;
    TLabel* Label3;
    TLabel* Label4;
    TImage* minimize;
    TImage* closebutton;
    TPictureButton* openfile;
    TPictureButton* savelog;
    TPictureButton* aboutbox;
    TPictureButton* clearlog;
    TLabel* Label5;
    QLineEdit* Edit1;
    QPlainTextEdit* Memo1;

    // The file dialogs as the form sets them up; each remembers the name chosen last.
    TFileDialogSpec OpenDialog1;
    TFileDialogSpec SaveDialog1;

    // Handlers. Each runs under Guarded when its event arrives; failures they let through
    // reach the failure box.

    // Hashes the file chosen in the open dialog and logs it. No guard of its own: a file that
    // cannot be opened throws EAbort after its own message, any other failure its own.
    void openfileClick();
    // Writes the log to the chosen name with ".txt" appended, replacing the file whole. Throws
    // EFCreateError or EWriteError (naming the file, with the system's reason); an existing
    // file is then left as it was.
    void savelogClick();
    // Empties the log; the digest field keeps its text. Never throws.
    void clearlogClick();
    // Hashes and logs each dropped file in turn; a file that fails shows "Error #104 - Could
    // not get hash information." and the next one is taken. Never throws.
    void AcceptFiles(const TDroppedFiles& drop);

    // Starts moving the window with the pointer, whatever the button, the keys held or the
    // place of the press on the face; the window stays wherever the move leaves it. Never
    // throws.
    void bodyMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint& position);
    // Minimises the program as a whole; restoring it shows the window at its place, the fields
    // as they were. Never throws.
    void minimizeClick();
    // Closes the window, which ends the program; the log is dropped without a question. Never
    // throws.
    void closebuttonClick();
    // Starts Sumstone Updater from M + "Update/". Whether it started is not looked at: with the
    // updater missing nothing is reported and the window goes on as it was. Never throws.
    void aboutboxClick();
    // Shows the About window modally and waits until it is closed; the window takes no input
    // meanwhile. Throws only what the About window lets through.
    void Label5Click();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // The creation handler: refuses a second instance or registers the window for drops.
    void FormCreate();

    // Hashes `path`, puts the digest into Edit1 and queues the entry for the log (see
    // QueueLogLine). Throws what HashFile throws; nothing is changed or queued then.
    void HashAndLog(const QString& path);
    // Queues one line for the very end of the log. Laying the log out and scrolling it per line
    // made a drop of many small files spend most of its time there, so the lines wait until
    // FlushLog: the handler calls it when it is done, and any event loop that runs before (a
    // box's) calls it first, so the window never shows the log without them.
    void QueueLogLine(const QString& line);
    // Appends the queued lines at the very end of the log in one edit and scrolls to the end.
    // Never throws.
    void FlushLog();

    std::string FProgramFolder;
    TForm2* FAboutWindow = nullptr;
    TWindowMove* FWindowMove;
    bool FRefused = false;
    bool FPlaced = false;
    QStringList FQueuedLog;  // lines that FlushLog has yet to append
    // Lets the updater find the running program by its title and ask it to quit.
    std::unique_ptr<TPublishedTitle> FPublishedTitle;
};
