// The hash window: the digest field, the hash log and the buttons that open, save and clear.
#pragma once

#include "Dialogs.h"

#include <QPushButton>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TDroppedFiles;
class TPublishedTitle;

// A button of the window's face. It works with the mouse only and never takes the keyboard focus.
class TPictureButton : public QPushButton {
    Q_OBJECT
  public:
    TPictureButton(const QString& text, QWidget* parent);
};

class TForm1 : public QWidget {
    Q_OBJECT
  public:
    // Builds the window and its controls, then runs FormCreate. The window stays hidden.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // True when FormCreate found another instance running and the user has been told so; the
    // window must then never be shown and the program ends.
    bool Refused() const { return FRefused; }

    // Controls, by their names on the form.
    QLabel* Label3;
    QLabel* Label4;
    TPictureButton* openfile;
    TPictureButton* savelog;
    TPictureButton* aboutbox;
    TPictureButton* clearlog;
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

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // The creation handler: refuses a second instance or registers the window for drops.
    void FormCreate();

    // Hashes `path` and puts the digest into Edit1 and the entry into the log. Throws what
    // HashFile throws; nothing is changed then.
    void HashAndLog(const QString& path);
    // Appends one line at the very end of the log.
    void AppendLogLine(const QString& line);

    bool FRefused = false;
    bool FPlaced = false;
    // Lets the updater find the running program by its title and ask it to quit.
    std::unique_ptr<TPublishedTitle> FPublishedTitle;
};
