// The drop bench: drops every file of a folder, in name order, onto a real hash window on the
// offscreen platform, as the shell's drag ends (enter, move, drop), and prints the seconds from
// the drop until the window has shown the last entry, then the processor seconds that the
// process (every thread of it) spent meanwhile. Given a second path, it writes the log's text
// there. Exits non-zero when any box came up or the log lacks an entry: such a run timed something
// other than a clean drop.
#include "hash/Unit1.h"
#include "support/DropEvents.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

// Counts the boxes, so that a run which met one says so instead of waiting for a click.
class TCountingDialogs : public TDialogs {
  public:
    void ShowMessage(const QString& text) override { Count(text); }
    void ShowFailure(const QString& text) override { Count(text); }
    std::optional<QString> PromptOpenFile(const TFileDialogSpec&) override { return {}; }
    std::optional<QString> PromptSaveFile(const TFileDialogSpec&) override { return {}; }
    int Boxes = 0;

  private:
    void Count(const QString& text) {
        ++Boxes;
        std::fprintf(stderr, "box: %s\n", text.toLocal8Bit().constData());
    }
};

}  // namespace

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER [LOG]\n", argv[0]);
        return 2;
    }
    TCountingDialogs dialogs;
    InstallDialogs(&dialogs);
    SetApplicationTitle(QStringLiteral("Sumstone"));

    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QStringList paths;
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
        paths.push_back(folder.absoluteFilePath(name));

    // No updater lies below this folder; the drop never needs one.
    const QTemporaryDir programFolder;
    TForm1 form(programFolder.path().toStdString() + "/");
    if (form.Refused()) return 1;
    form.show();
    QApplication::processEvents();

    timespec processorStart{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &processorStart);
    const auto start = std::chrono::steady_clock::now();
    QEventLoop loop;
    QObject::connect(&form, &TForm1::DigestsEnded, &loop, &QEventLoop::quit);
    if (!SendFileDrop(&form, paths)) return 1;
    if (form.Digesting()) loop.exec();
    QApplication::processEvents();  // lays out and paints what the drop changed
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    timespec processorEnd{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &processorEnd);
    const double processor =
        static_cast<double>(processorEnd.tv_sec - processorStart.tv_sec) +
        static_cast<double>(processorEnd.tv_nsec - processorStart.tv_nsec) / 1e9;

    const QString log = form.Memo1->toPlainText();
    if (argc == 3) {
        QFile out(QString::fromLocal8Bit(argv[2]));
        if (!out.open(QIODevice::WriteOnly) || out.write(log.toLocal8Bit()) < 0) return 1;
    }
    InstallDialogs(nullptr);
    if (dialogs.Boxes > 0 || log.count(QStringLiteral("MD5 hash: ")) != paths.size()) return 1;
    std::printf("%.6f %.6f\n", took.count(), processor);
    return 0;
}
