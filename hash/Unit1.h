// The hash window: a frameless face with the digest field, the hash log and the buttons that open,
// save and clear, start the updater, show the About window, minimise and close.
#pragma once

#include "Controls.h"
#include "Dialogs.h"
#include "DigestSession.h"
#include "Expectation.h"
#include "ExpectedHashMark.h"
#include "ProgramFolder.h"

#include <QStringList>
#include <QWidget>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>

class QLineEdit;
class QPlainTextEdit;
class TDroppedFiles;
class TForm2;
class QTimer;
class TPublishedTitle;
class TWindowMove;

// Files are digested beside the window, by a digest session on worker threads, and the window
// shows their results in the order given, so it stays alive throughout: it paints, shows the
// percent done in Edit1 and can be moved, while every other input is refused; Escape, the
// close mark or a quit request cancel the file and the rest of a drop.
class TForm1 : public QWidget {
    Q_OBJECT
  public:
    // Builds the window and its controls, then runs FormCreate. The window stays hidden.
    // `programFolder` is M, the program's folder with its trailing "/", below which the updater
    // lies. `startFiles` are the files the program was started with, full paths in their order:
    // hashed as one drop once the window shows, or handed to the Sumstone already running.
    // Never throws: a picture that cannot be shown reaches the failure box, and the window works
    // without it.
    explicit TForm1(std::string programFolder = ProgramFolder(), QWidget* parent = nullptr,
                    QStringList startFiles = {});
    ~TForm1() override;

    // True when FormCreate found another instance running and either handed it the start's
    // files or told the user so; the window must then never be shown and the program ends.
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

    // Hashes the file chosen in the open dialog and logs it, once its digest is done. A file
    // that cannot be opened shows "Error #103 - Make sure you are not choosing a folder.", any
    // other failure the failure box; a cancel shows nothing. Never throws.
    void openfileClick();
    // Writes the log to the chosen name with ".txt" appended, replacing the file whole. Throws
    // EFCreateError or EWriteError (naming the file, with the system's reason); an existing
    // file is then left as it was.
    void savelogClick();
    // Empties the log; the digest field keeps its text. Never throws.
    void clearlogClick();
    // Runs the dropped files as a drop (HashDroppedFiles); the drop is released at once, as
    // its paths are taken. Never throws.
    void AcceptFiles(const TDroppedFiles& drop);

    // Hashes and logs `paths` as the files of one drop, in their order: a file that fails shows
    // "Error #104 - Could not get hash information." (after #103 when it could not be
    // opened) and the next one is shown. Returns at once, false without taking the paths
    // while other files are being hashed. A cancel shows nothing and ends the drop. Never
    // throws.
    bool HashDroppedFiles(const QStringList& paths);
    // Hashes `paths` as one drop (HashDroppedFiles) as soon as the window is free: at once when
    // no files are being hashed and no box or modal window is up, else once they are done; lists
    // given meanwhile wait their turn in the order given. Never throws.
    void HashWhenFree(const QStringList& paths);
    // True while files are being hashed. Never throws.
    bool Digesting() const { return FSession != nullptr; }
    // The session options of the digests started from now on: the number of workers, a tap of
    // each file's bytes, a hold (tests). Never throws.
    void SetDigestOptions(TDigestSession::TOptions options) { FDigestOptions = std::move(options); }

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

  signals:
    // The files being hashed have all been shown, or were cancelled; the window takes input
    // again.
    void DigestsEnded();

  protected:
    // While files are hashed a close cancels them and closes the window once they stopped.
    void closeEvent(QCloseEvent* event) override;
    // While files are hashed, refuses the input that would start or change anything.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // What Edit1 showed before a file, put back when the file gives no digest.
    struct TFieldState {
        QString Text;
        bool Ours;
        TExpectedHashMark::TState Mark;
    };
    // A file's digest as Edit1 shows it, and its verdict against what was expected.
    struct TShownDigest {
        QString Text;
        TCheck Check;
    };

    // The making of the window, in the order the controls lie from back to front: the face with
    // its labels and marks, the picture buttons and "?", the two fields and the dialogs; then
    // the handlers and timers wired. None throws: a picture that cannot be shown reaches the
    // failure box.
    void CreateFace();
    void CreateButtons();
    void CreateFields();
    void Connect();
    // The creation handler: refuses a second instance (handing the start's files to the one
    // running, where it can) or registers the window for drops and files handed over.
    void FormCreate();
    // Starts the first of the lists waiting to be hashed when the window is free; else looks
    // again after the files or the box. Never throws.
    void HashWaitingFiles();

    // How the files of a session came: their failures are shown differently.
    enum class TIntake { OpenFile, Drop };

    // Starts hashing `paths`; meanwhile the window takes only Escape, the face, the marks and
    // closing. Throws what starting the session throws; the window is then as before.
    void StartDigests(const QStringList& paths, TIntake intake);
    // Shows the results that are ready, in order, and ends the session after the last. Runs on
    // the window's thread when a worker says that the next result is ready. Never throws.
    void ShowDigests();
    // Shows the boxes for the failed `result`; the field is put back first. Never throws.
    void ShowFailure(const TFileDigest& result);
    // Shows in Edit1 how far the file shown next has come, once it has kept the window
    // waiting a while. Never throws.
    void ShowProgress();
    // Stops the files being hashed, shows nothing more of them, and ends the session once no
    // box is up. Never throws.
    void CancelDigests();
    // Waits for the workers, puts back the field where the progress replaced it, writes the
    // queued log lines and gives the window back its input; a close asked for meanwhile is
    // queued. Never throws.
    void EndDigests();
    // True once Escape, a close or a quit request has cancelled the files being hashed.
    bool Cancelled() const;

    // What the user expects of the files about to be hashed: the published hash typed or pasted
    // into Edit1, else the published hash or checksum list on the clipboard (its first
    // ExpectationTextLimit bytes) unless the user copied that out of Edit1 and it is unchanged
    // since; nothing when neither holds one. Never throws but for memory.
    TExpectation Expectation() const;
    // Notes whether the clipboard now holds what the user copied out of Edit1. Never throws.
    void ClipboardDataChanged();

    // Puts `digest` into Edit1, marked with its verdict; after several files of a checksum list
    // the hover text sums them up. Never throws but for memory.
    void ShowDigest(const TShownDigest& digest);
    TFieldState FieldState() const;
    void RestoreField(const TFieldState& state);
    // Queues one line for the very end of the log. Laying the log out and scrolling it per line
    // made a drop of many small files spend most of its time there, so the lines wait until
    // FlushLog: the results shown together are written in one edit, and before a box the log
    // is written first, so the window never shows the log without them.
    void QueueLogLine(const QString& line);
    // Appends the queued lines at the very end of the log in one edit and scrolls to the end.
    // Never throws.
    void FlushLog();

    std::string FProgramFolder;
    TForm2* FAboutWindow = nullptr;
    TWindowMove* FWindowMove;
    bool FRefused = false;
    bool FPlaced = false;
    QStringList FStartFiles;                // hashed once the window first shows
    std::deque<QStringList> FWaitingFiles;  // lists given while the window was busy, in order
    QTimer* FWaitTimer;                     // looks again whether a box still holds them back
    QStringList FQueuedLog;                 // lines that FlushLog has yet to append

    // The files being hashed: none between sessions.
    std::unique_ptr<TDigestSession> FSession;
    TDigestSession::TOptions FDigestOptions;
    TIntake FIntake = TIntake::Drop;
    QStringList FSessionPaths;  // as the dialog or the drop gave them, for the log
    // What was expected of the files when they were given, and their verdicts so far.
    std::shared_ptr<const TExpectation> FExpected = std::make_shared<const TExpectation>();
    TListTally FTally;
    bool FInBox = false;  // a box about a failed file is up
    bool FCancelled = false;
    bool FCloseWhenDone = false;
    QTimer* FShowTimer;  // looks again for results while they keep coming
    QTimer* FProgressTimer;
    std::chrono::steady_clock::time_point FNextSince;        // when the next file became next
    std::chrono::steady_clock::time_point FProgressShownAt;  // when Edit1 last showed progress
    std::optional<TFieldState> FBeforeProgress;              // Edit1 before it showed the progress
    // Whether Edit1 holds what this window put there (a digest, the progress), not the user's.
    bool FFieldIsOurs = false;
    std::unique_ptr<TExpectedHashMark> FMark;
    // What the user last copied out of Edit1 while it is still on the clipboard; "" otherwise.
    QString FOwnCopy;
    // Lets the updater find the running program by its title and ask it to quit.
    std::unique_ptr<TPublishedTitle> FPublishedTitle;
};
