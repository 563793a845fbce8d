// The hash window: a frameless face with the digest field, the hash log and the buttons that open,
// save and clear, start the updater, show the About window, minimise and close.
#pragma once

#include "Controls.h"
#include "Dialogs.h"
#include "DigestObserver.h"
#include "ProgramFolder.h"

#include <QPalette>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QLineEdit;
class QPlainTextEdit;
class TDroppedFiles;
class TForm2;
class TPublishedTitle;
class TWindowMove;

// A file whose digest takes long keeps the window alive: the digest hands the window turns, in
// which it paints, shows the percent done in Edit1 and can be moved, while every other input is
// refused; Escape, the close mark or a quit request cancel the file and the rest of a drop.
class TForm1 : public QWidget, private TDigestObserver {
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
    // cannot be opened throws EAbort after its own message, a cancelled one EAbort, any other
    // failure its own.
    void openfileClick();
    // Writes the log to the chosen name with ".txt" appended, replacing the file whole. Throws
    // EFCreateError or EWriteError (naming the file, with the system's reason); an existing
    // file is then left as it was.
    void savelogClick();
    // Empties the log; the digest field keeps its text. Never throws.
    void clearlogClick();
    // Hashes and logs each dropped file in turn; a file that fails shows "Error #104 - Could
    // not get hash information." and the next one is taken. A cancel shows nothing and ends
    // the drop. Never throws.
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

    // The first showing places the window in the middle of the desktop.
    void setVisible(bool visible) override;

  protected:
    // While files are hashed a close cancels them and waits until they have stopped.
    void closeEvent(QCloseEvent* event) override;
    // While files are hashed, refuses the input that would start or change anything.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // How Edit1 marks the digest it shows against the hash the user expected.
    enum class TMark { None, Match, Mismatch };
    // What Edit1 showed before a file, put back when the file gives no digest.
    struct TFieldState {
        QString Text;
        bool Ours;
        TMark Mark;
        QString Expected;
    };

    // The creation handler: refuses a second instance or registers the window for drops.
    void FormCreate();

    // Runs `work`, the hashing of one file or of a drop. Meanwhile the window takes only
    // Escape, the face, the marks and closing, and a close waits until `work` is over. Throws
    // what `work` throws.
    void RunDigests(const std::function<void()>& work);
    // True once Escape, a close or a quit request has cancelled the files being hashed.
    bool Cancelled() const;
    // Shows the percent done, lets the window paint and take input, and throws EAbort once the
    // files have been cancelled.
    void DigestTurn(int64_t digested, int64_t size) override;

    // The hash the user expects, upper case: Edit1's text when the user typed or pasted it,
    // else the clipboard's unless that is the digest Edit1 shows; "" when neither holds 32
    // hexadecimal digits. Never throws.
    QString ExpectedHash() const;

    // Hashes `path`, puts the digest into Edit1, marked against `expected` unless that is "",
    // and queues the entry for the log (see QueueLogLine). Throws what HashFile throws; Edit1
    // is then as it was and nothing is queued.
    void HashAndLog(const QString& path, const QString& expected);
    void SetMark(TMark mark, const QString& expected);
    TFieldState FieldState() const;
    void RestoreField(const TFieldState& state);
    // Queues one line for the very end of the log. Laying the log out and scrolling it per line
    // made a drop of many small files spend most of its time there, so the lines wait until
    // FlushLog: the handler calls it when it is done, and any event loop that runs before (a
    // box's, a long digest's turns) calls it first, so the window never shows the log without
    // them.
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

    bool FDigesting = false;
    bool FCancelled = false;
    bool FCloseWhenDone = false;
    int FTurnsToProgress = 0;  // turns of the digest before its progress is shown again
    // Whether Edit1 holds what this window put there (a digest, the progress), not the user's.
    bool FFieldIsOurs = false;
    TMark FMark = TMark::None;
    QString FMarkExpected;
    QPalette FPlainFieldPalette;
    // Lets the updater find the running program by its title and ask it to quit.
    std::unique_ptr<TPublishedTitle> FPublishedTitle;
};
