// The hash window's fixture on the offscreen platform: real forms, real clicks and drop events,
// boxes recorded and dialogs answered through the scripted seam.
#pragma once

#include "hash/SystemPath.h"
#include "hash/Unit1.h"
#include "support/DropEvents.h"
#include "support/ScriptedDialogs.h"
#include "ui/Application.h"
#include "ui/Fonts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// Readable failure messages for the Qt and seam types.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const TRecordedBox& box, std::ostream* out) {
    *out << (box.Kind == TRecordedBox::Message   ? "message "
             : box.Kind == TRecordedBox::Warning ? "warning "
                                                 : "failure ");
    PrintTo(box.Caption, out);
    *out << ": ";
    PrintTo(box.Text, out);
}

namespace hashwindow {

// Digests of the RFC 1321 test suite, in the window's upper-case form.
inline const QString DigestOfEmpty = "D41D8CD98F00B204E9800998ECF8427E";
inline const QString DigestOfAbc = "900150983CD24FB0D6963F7D28E17F72";
inline const QString DigestOfMessageDigest = "F96B697D7CB7938D525A2F31AAF161D0";

inline const QString Error103 = "Error #103 - Make sure you are not choosing a folder.";
inline const QString Error104 = "Error #104 - Could not get hash information.";
inline const QString Separator = "------------------------------";

// The band painted behind each line of `log` as the user sees it: '-' none, 'G' green, 'R' red,
// '?' for a line out of sight. Read off the line's top row of pixels, above its letters.
inline std::string BandsShown(QPlainTextEdit& log) {
    const QImage shown = log.viewport()->grab().toImage();
    const QColor plain = log.palette().color(QPalette::Base);
    const int margin = static_cast<int>(log.document()->documentMargin());
    std::string bands;
    for (QTextBlock block = log.document()->begin(); block.isValid(); block = block.next()) {
        const int y = log.cursorRect(QTextCursor(block)).top() + 1;
        if (y < 0 || y >= shown.height()) {
            bands += '?';
            continue;
        }
        std::map<QRgb, int> counts;
        for (int x = margin; x < shown.width() - margin; ++x) ++counts[shown.pixel(x, y)];
        const QColor ground(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                return a.second < b.second;
                            })->first);
        bands += ground == plain ? '-' : ground.green() > ground.red() ? 'G' : 'R';
    }
    return bands;
}

inline TRecordedBox Message(const QString& text) {
    return {TRecordedBox::Message, "Sumstone", text};
}

// The entry of the file at `path` (as Qt writes it), under the path as the system's shell gives
// it: on Windows with backslashes.
inline QStringList Entry(const QString& path, const QString& digest) {
    return {"Checked the file: " + QDir::toNativeSeparators(path), "MD5 hash: " + digest,
            Separator};
}

// `paths` (as Qt writes them) as the system's shell hands them over: on Windows with backslashes.
inline std::vector<std::string> ShellPaths(const QStringList& paths) {
    std::vector<std::string> shell;
    for (const QString& path : paths) shell.push_back(NativeSystemPath(path));
    return shell;
}

class HashWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        RegisterWindowFont();
        SetApplicationTitle("Sumstone");
    }

    void SetUp() override {
        ASSERT_TRUE(FFolder.isValid());
        Form = std::make_unique<TForm1>();
        ASSERT_FALSE(Form->Refused());
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }

    // Ends the program by the updater's quit request and starts the next Sumstone, shown, which
    // takes the work kept in `keptFolder` (TForm1::KeepWorkAcrossUpdates).
    void RestartAfterQuitRequest(const std::string& keptFolder) {
        QTimer::singleShot(0, [] { RequestQuit(); });
        QApplication::exec();
        Form = std::make_unique<TForm1>();
        Form->KeepWorkAcrossUpdates(keptFolder);
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }

    QString Path(const QString& name) const { return FFolder.filePath(name); }
    QString Relative(const QString& path) const {
        return QDir(FFolder.path()).relativeFilePath(path);
    }
    QStringList FolderEntries() const {
        return QDir(FFolder.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QString WriteFile(const QString& name, const QByteArray& bytes) {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    QString MakeFolder(const QString& name) {
        EXPECT_TRUE(QDir().mkpath(Path(name)));
        return Path(name);
    }

    QByteArray ReadFile(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // The log as lines; a log ending in a break ends with an empty line here.
    QStringList Log() const { return Form->Memo1->toPlainText().split('\n'); }

    // Clicks Open File with `answer` for the dialog and waits until its digest has been shown.
    void OpenThroughDialog(const std::optional<QString>& answer) {
        Dialogs.SetNextFileName(answer);
        QTest::mouseClick(Form->openfile, Qt::LeftButton);
        WaitForDigests();
    }

    // Holds each file of the drops started from now on before it is read, until `release` is
    // set or the file is cancelled, so that a test acts while files are hashed.
    void HoldFilesUntil(const std::atomic<bool>& release) {
        TDigestSession::TOptions hold;
        hold.Hold = [&release](size_t, std::stop_token stop) {
            while (!release.load() && !stop.stop_requested())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        Form->SetDigestOptions(std::move(hold));
    }

    // Runs the window's loop until the files it hashes have all been shown (or cancelled).
    void WaitForDigests() {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Form->Digesting(); }, 120'000))
            << "the digests never ended";
    }

    void SaveThroughDialog(const std::optional<QString>& answer) {
        Dialogs.SetNextFileName(answer);
        QTest::mouseClick(Form->savelog, Qt::LeftButton);
    }

    // Drops `paths` on `target` (SendDrop) and waits until their digests have been shown;
    // returns whether the drop was taken.
    bool Drop(QWidget* target, const QStringList& paths) {
        const bool taken = SendDrop(target, paths);
        WaitForDigests();
        return taken;
    }

    // Drags `paths` onto `target` and drops them there, as the shell's drag would end; returns
    // whether the drag was taken and the drop accepted as a copy, which is how the source
    // learns it was released. Returns once the drop is delivered, the digests still running.
    static bool SendDrop(QWidget* target, const QStringList& paths) {
        return SendFileDrop(target, paths);
    }

    // What the platform's own file dialog shows when a button of the window opens it: its filters
    // as the user reads them, and the names it offers once the folder has been read. The dialog is
    // then cancelled, so the button's handler goes on as after a cancel.
    struct TDialogView {
        QStringList Filters;
        QStringList Offered;  // names the user can pick, folders included
    };

    TDialogView ShownBy(QAbstractButton* button, const QString& expectedName) {
        TDialogView view;
        InRealDialog(button, [&](QFileDialog& dialog) {
            auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
            auto* list = dialog.findChild<QListView*>("listView");
            if (types && list) {
                for (int i = 0; i < types->count(); ++i) view.Filters << types->itemText(i);
                // The folder is read in the background; wait for a name that every filter shows.
                const auto offered = [&] {
                    QStringList names;
                    const QModelIndex root = list->rootIndex();
                    for (int row = 0; row < list->model()->rowCount(root); ++row) {
                        const QModelIndex name = list->model()->index(row, 0, root);
                        if (list->model()->flags(name) & Qt::ItemIsEnabled)
                            names << name.data().toString();
                    }
                    return names;
                };
                (void)QTest::qWaitFor([&] { return offered().contains(expectedName); }, 10000);
                view.Offered = offered();
            }
            dialog.reject();
        });
        return view;
    }

    // Saves the log through the platform's own save dialog as a user does it with the keys, once
    // the dialog shows the test's folder (it opens in the folder of the name chosen last): the
    // file type at place `type` chosen in the dialog's list of types by the arrow key, `name`
    // typed over the offered name, then Enter. Returns once the save is done.
    void SaveThroughRealDialog(int type, const QString& name) {
        InRealDialog(Form->savelog, [&](QFileDialog& dialog) {
            auto* types = dialog.findChild<QComboBox*>("fileTypeCombo");
            auto* field = dialog.findChild<QLineEdit*>("fileNameEdit");
            const auto inFolder = [&] { return dialog.directory() == QDir(FFolder.path()); };
            if (!types || !field || !QTest::qWaitFor(inFolder, 10000)) {
                ADD_FAILURE() << "the save dialog has no list of types or no name field, or "
                                 "shows another folder";
                dialog.reject();
                return;
            }
            for (int i = 0; i < type; ++i) QTest::keyClick(types, Qt::Key_Down);
            // The offscreen platform hands the focus to the name's completion list once it is
            // up, which a display does not, and the list then takes the Enter meant for the
            // dialog: the name goes in without it (the end-to-end checks type with it).
            field->setCompleter(nullptr);
            field->selectAll();
            QTest::keyClicks(field, name);
            QTest::keyClick(field, Qt::Key_Return);
            if (dialog.isVisible()) {
                ADD_FAILURE() << "the save dialog took no name";
                dialog.reject();
            }
        });
    }

    // Clicks `button` with the platform's own file dialogs in place of the scripted ones, and
    // runs `act` on the file dialog that the click shows; `act` must end the dialog.
    void InRealDialog(QAbstractButton* button, const std::function<void(QFileDialog&)>& act) {
        TDialogs* const scripted = InstallDialogs(&WindowDialogs());
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            poll.stop();
            act(*dialog);
        });
        poll.start();
        QTest::mouseClick(button, Qt::LeftButton);
        InstallDialogs(scripted);
    }

    TScriptedDialogs Dialogs;
    std::unique_ptr<TForm1> Form;

  private:
    QTemporaryDir FFolder;
};

}  // namespace hashwindow
