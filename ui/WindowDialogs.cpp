/*
 * Shows message boxes and file dialogs as Qt windows behind the TDialogs interface. The three
 * message methods differ only in the icon they give ShowBox. The file prompts each set up a
 * QFileDialog and pass it to Run, which applies the common options, shows it modally and returns a
 * path, or nothing on a cancel.
 */
#include "ui/Dialogs.h"

#include "ui/Application.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace {

// The size is settled before the move, which is worked out from the box's own centre. On a 1920 x
// 1080 screen at the origin, a 400 x 200 box goes to (959 - 199, 539 - 99), that is (760, 440).
void CentreOnScreen(QWidget& box) {
    box.adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->geometry();
        box.move(area.center() - box.rect().center());
    }
}

void ShowBox(const QString& text, QMessageBox::Icon icon) {
    QMessageBox box(icon, ApplicationTitle(), text, QMessageBox::NoButton);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ok);
    // Escape ends the box just as OK does.
    box.setEscapeButton(ok);
    CentreOnScreen(box);
    box.exec();
}

class TWindowDialogs : public TDialogs {
  public:
    void ShowMessage(const QString& text) override { ShowBox(text, QMessageBox::NoIcon); }
    void ShowWarning(const QString& text) override { ShowBox(text, QMessageBox::Warning); }
    void ShowFailure(const QString& text) override { ShowBox(text, QMessageBox::Critical); }

    std::optional<QString> PromptOpenFile(const TFileDialogSpec& options) override {
        QFileDialog dialog(options.Owner, QString(), QString(), options.Filter);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::AnyFile);  // a typed name need not exist
        dialog.setOption(QFileDialog::ReadOnly, false);
        return Run(dialog, options);
    }

    std::optional<QString> PromptSaveFile(const TFileDialogSpec& options) override {
        std::optional<TSavedFile> saved = PromptSaveFileOfType(options);
        if (!saved) return std::nullopt;
        return std::move(saved->Path);
    }

    std::optional<TSavedFile> PromptSaveFileOfType(const TFileDialogSpec& options) override {
        QFileDialog dialog(options.Owner, QString(), QString(), options.Filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The dialog asks nothing about an existing file; its path is returned like any other.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog.setDefaultSuffix(QString());
        std::optional<QString> path = Run(dialog, options);
        if (!path) return std::nullopt;
        // The type is read after Run, while the dialog still holds the user's choice.
        return TSavedFile{std::move(*path), ChosenType(dialog)};
    }

  private:
    // The type chosen in `dialog`, by its place in the dialog's own list of types. The name
    // alone would not do: with the patterns hidden, Qt 6.4's selectedNameFilter() gives the
    // type as shown, which is none of the filters as set.
    static int ChosenType(const QFileDialog& dialog) {
        const QStringList filters = dialog.nameFilters();
        const auto* types = dialog.findChild<const QComboBox*>(QStringLiteral("fileTypeCombo"));
        // The combo box is found by an object name internal to Qt, so its index counts only when
        // it lists as many types as there are filters; otherwise the type is looked up by name.
        if (types && types->count() == filters.size() && types->currentIndex() >= 0)
            return types->currentIndex();
        return FilterIndex(filters, dialog.selectedNameFilter());
    }

    static std::optional<QString> Run(QFileDialog& dialog, const TFileDialogSpec& options) {
        // ChosenType searches the dialog's child widgets, which only Qt's own dialog has.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setOption(QFileDialog::HideNameFilterDetails, true);
        if (!options.InitialName.isEmpty()) dialog.selectFile(options.InitialName);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        const QStringList chosen = dialog.selectedFiles();
        // An accepted dialog without a file is treated as a cancel.
        if (chosen.isEmpty()) return std::nullopt;
        return chosen.first();
    }
};

}  // namespace

// Built on the first call and shared by all callers until the program ends.
TDialogs& WindowDialogs() {
    static TWindowDialogs windowDialogs;
    return windowDialogs;
}
