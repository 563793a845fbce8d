// The hash window: a frameless face with the digest field, the hash log and the buttons that open,
// save and clear, start the updater, show the About window, minimise and close.
#pragma once

#include "drop/DropPresenter.h"
#include "hash/Controls.h"
#include "hash/DigestField.h"
#include "hash/HashLog.h"
#include "hash/SystemPath.h"
#include "platform/PrivateFolder.h"
#include "platform/ProgramFolder.h"
#include "ui/Dialogs.h"

#include <QKeySequence>
#include <QList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDroppedFiles;
class TForm2;
class TPublishedTitle;
class TWindowMove;

// Files are digested beside the window and shown as the drop presenter tells it, so the window
// stays alive throughout: it paints, shows the percent done in Edit1 and can be moved, while
// every other input is refused; Escape, the close mark or a quit request cancel the file and the
// rest of a drop.
class TForm1 : public QWidget, private TDropView, private TDropLoop {
    Q_OBJECT
  public:
    // Builds the window and its controls, then runs FormCreate. The window stays hidden.
    // `programFolder` is M, the program's folder with its trailing "/", below which the updater
    // lies. `startFiles` are the files the program was started with, full paths (the system's
    // bytes) in their order: hashed as one drop once the window shows, or handed to the Sumstone
    // already running.
    // Never throws: a picture that cannot be shown reaches the failure box, and the window works
    // without it.
    explicit TForm1(std::string programFolder = ProgramFolder(), QWidget* parent = nullptr,
                    std::vector<std::string> startFiles = {});
    ~TForm1() override;

    // True when FormCreate found another instance running and either handed it the start's
    // files or told the user so; the window must then never be shown and the program ends.
    bool Refused() const { return FRefused; }

    // Shows the log and the field that the Sumstone before kept in `folder` as the updater's quit
    // request ended it (TakeKeptWork), and keeps this one's there when that request ends it in
    // turn (KeepWork): the run's restart keeps the user's work. A close by the mark or the window
    // manager keeps nothing. Call it once, after FormCreate found no other instance. Never throws
    // but for memory.
    void KeepWorkAcrossUpdates(const std::string& folder = PrivateFolder());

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
    TDigestEdit* Edit1;
    TLogMemo* Memo1;

    // The file dialogs as the form sets them up; each remembers the name chosen last.
    TFileDialogSpec OpenDialog1;
    TFileDialogSpec SaveDialog1;
    // The types that SaveDialog1 offers, in its order: the log as text, and two checksum lists.
    enum class TSaveType { Log, Md5List, Sha256List };

    // Handlers. Each runs under Guarded when its event arrives (a click, its key, or a screen
    // reader's press); failures they let through reach the failure box. But for the marks, each
    // does nothing while files are hashed or a box or modal window is up, as a click cannot
    // reach it then.

    // Hashes the file chosen in the open dialog and logs it, once its digest is done. A file
    // that cannot be opened shows "Error #103 - Make sure you are not choosing a folder.", any
    // other failure the failure box; a cancel shows nothing. Never throws.
    void openfileClick();
    // Writes the log to the chosen name with ".txt" appended, replacing the file whole; with the
    // dialog's second type, its entries as an MD5 checksum list (Md5ListFile) to the name with
    // ".md5" appended unless it ends so. Throws EFCreateError or EWriteError (naming the file,
    // with the system's reason); an existing file is then left as it was. With the third type,
    // the logged files are read again beside the window for a SHA-256 checksum list
    // (TDropPresenter::StartSha256List), which says itself how it failed.
    void savelogClick();
    // Empties the log; the digest field keeps its text. Never throws.
    void clearlogClick();
    // Runs the dropped files as a drop (HashDroppedFiles); the drop is released at once, as
    // its paths are taken. Never throws.
    void AcceptFiles(const TDroppedFiles& drop);

    // Hashes and logs `paths` (the system's bytes) as the files of one drop, in their order: a
    // file that fails shows "Error #104 - Could not get hash information." (after #103 when it
    // could not be opened) and the next one is shown. Returns at once, false without taking the
    // paths while other files are being hashed. A cancel shows nothing and ends the drop. Never
    // throws.
    bool HashDroppedFiles(std::vector<std::string> paths);
    // Hashes `paths` as one drop (HashDroppedFiles) as soon as the window is free: at once when
    // no files are being hashed and no box or modal window is up, else once they are done; lists
    // given meanwhile wait their turn in the order given. Paths that begin with CheckListsMark
    // (StartFiles) are checksum lists, each checked in turn (TDropPresenter::CheckWhenFree).
    // Never throws.
    void HashWhenFree(std::vector<std::string> paths);
    // True while files are being hashed. Never throws.
    bool Digesting() const { return FPresenter->Busy(); }
    // The session options of the digests started from now on (TDropPresenter). Never
    // throws.
    void SetDigestOptions(TDigestSession::TOptions options) {
        FPresenter->SetDigestOptions(std::move(options));
    }
    // The read of the checksum lists checked from now on (TDropPresenter). Never throws.
    void SetListReader(TDropPresenter::TReadList read) {
        FPresenter->SetListReader(std::move(read));
    }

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
    // True while the buttons and "?" do nothing: files are hashed, or a box or modal window is
    // up. Never throws.
    bool ButtonsHeld();
    // The view that the presenter reports to (TDropView): the event filter here, the field's
    // part in TDigestField, the log's in THashLog.
    bool ModalUp() override;
    bool QuitRequested() override;
    void ShowBusy(bool busy) override;
    void CloseWindow() override;
    void ShowMessage(const std::string& text) override;
    void ShowWarning(const std::string& text) override;
    void ShowFailure(std::exception_ptr failure) override;
    TExpectation Expectation() override { return FField->Expectation(); }
    void ShowDigest(const std::string& digest, const TCheck& check) override {
        FField->ShowDigest(digest, check);
    }
    void ShowVerdict(TVerdict verdict, const std::string& text) override {
        FField->ShowVerdict(verdict, text);
    }
    void ShowProgress(int64_t percent) override { FField->ShowProgress(percent); }
    void PutBackField() override { FField->PutBack(); }
    void Log(const std::string& line) override { FLog->Queue(line); }
    void MarkEntry(TVerdict verdict) override {
        FLog->MarkEntry(TExpectedHashMark::ColourOf(verdict));
    }
    void WriteLog() override { FLog->Write(); }
    // The loop that the presenter's own calls run on (TDropLoop): the window's message loop, each
    // call guarded as a handler is.
    void Post(std::function<void()> call) override;
    void PostAfter(std::chrono::milliseconds delay, std::function<void()> call) override;

    std::string FProgramFolder;
    TForm2* FAboutWindow = nullptr;
    TWindowMove* FWindowMove;
    bool FRefused = false;
    bool FPlaced = false;
    std::vector<std::string> FStartFiles;  // hashed once the window first shows
    QList<QKeySequence> FWindowKeys;       // the keys of the window's actions
    // The drop's rules; the first to go, so that no wake-up call reaches a window half gone.
    std::unique_ptr<TDropPresenter> FPresenter;
    TDigestField* FField;  // Edit1's digests, progress and mark, and what the user expects
    THashLog* FLog;        // Memo1's entries, written in one edit per batch
    // Lets the updater find the running program by its title and ask it to quit.
    std::unique_ptr<TPublishedTitle> FPublishedTitle;
};
