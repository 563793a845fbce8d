// The dialog seam: every message box, failure box and file dialog goes through one interface,
// so that tests can record boxes and pre-answer dialogs.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// How a file dialog is set up. Filter uses Qt's form, e.g. "All Files (*)", with ";;" between
// the types that a save dialog offers; the dialog shows only the name in front of the patterns.
struct TFileDialogSpec {
    QWidget* Owner = nullptr;
    QString Filter;
    QString InitialName;  // the name chosen last time, offered as the starting name
};

// What a save dialog with several file types answers: the chosen full path, and the type chosen
// with it, counted from 0 in the order of the dialog's Filter.
struct TSavedFile {
    QString Path;
    int Type = 0;
};

// Returns the place in `filters` (Qt's form, counted from 0) of the type that a file dialog names
// `selected`: the filter as given, or as a dialog that hides the patterns shows it (the text in
// front of its last parenthesised part, "MD5 checksum list (*.md5)" for "MD5 checksum list
// (*.md5) (*.md5)"); 0, the first type, when none is so named. Never throws but for memory.
int FilterIndex(const QStringList& filters, const QString& selected);

class TDialogs {
  public:
    virtual ~TDialogs() = default;

    // Modal message box: the text, one OK button (Enter and Escape dismiss it), no icon, the
    // application title as caption, centred on the screen.
    virtual void ShowMessage(const QString& text) = 0;
    // A box as ShowMessage's, with the warning icon: for a summary that asks the user to look
    // again. Without a box of its own, a seam shows it as ShowMessage.
    virtual void ShowWarning(const QString& text) { ShowMessage(text); }
    // Failure box: the text with the error icon, one OK button, the application title as caption.
    virtual void ShowFailure(const QString& text) = 0;
    // Open dialog for one file; the typed name need not exist, the read-only box is hidden.
    // Returns the chosen full path, or nothing when cancelled or when the dialog fails.
    virtual std::optional<QString> PromptOpenFile(const TFileDialogSpec& options) = 0;
    // Save dialog; adds no extension and asks nothing when the name exists.
    // Returns the chosen full path, or nothing when cancelled or when the dialog fails.
    virtual std::optional<QString> PromptSaveFile(const TFileDialogSpec& options) = 0;
    // Save dialog offering the file types of options.Filter, the first one chosen when it
    // opens; otherwise as PromptSaveFile. Returns the chosen full path and type, or nothing when
    // cancelled or when the dialog fails. Without a dialog of its own, a seam answers as
    // PromptSaveFile does, with the first type.
    virtual std::optional<TSavedFile> PromptSaveFileOfType(const TFileDialogSpec& options) {
        std::optional<QString> path = PromptSaveFile(options);
        if (!path) return std::nullopt;
        return TSavedFile{std::move(*path), 0};
    }
};

// The installed seam. Until something is installed it is ConsoleDialogs(); TApplication installs
// WindowDialogs() when the program makes it, and tests install a scripted seam.
TDialogs& Dialogs();
// Installs `dialogs` (not owned) as the seam; nullptr puts ConsoleDialogs() back. Returns the
// seam installed before, so that a caller can put it back when it is done.
TDialogs* InstallDialogs(TDialogs* dialogs);

// Boxes and failure boxes written to standard error, every file dialog answered as cancelled:
// for programs without windows, which must never wait on a box.
TDialogs& ConsoleDialogs();
// Qt's modal boxes and file dialogs, as described for each function above. Needs the
// QApplication; linking it brings in the widget libraries.
TDialogs& WindowDialogs();
