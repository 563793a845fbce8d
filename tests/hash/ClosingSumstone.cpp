// Sumstone as its entry runs it, with one act of the user scripted: it hashes the files named
// on its command line through Open File ("open") or a drop ("drop"), and once the field shows
// progress it is closed by its close mark ("close") or asked to quit as the updater asks
// ("quit"). Prints "log <characters> boxes <count>" as it ends, and exits with the loop's code.
// A drop whose reads block ("blocked") reads each file from standard input, deaf to any stop,
// as a stalled network share does, and so does the check of the first file as a checksum list
// handed over ("blocked-list"), as soon as the window is busy with it; it is closed ("close")
// or cancelled by Escape ("escape", then closed), and says how long the act kept the window:
// "<act> returned after <ms> ms, busy <0|1>". The program ends once the parent lets the read go
// (writes or closes standard input), saying "ended" first.
#include "digest/IdHashMessageDigest.h"
#include "drop/SessionReaper.h"
#include "hash/StartFiles.h"
#include "hash/Unit1.h"
#include "hash/Unit2.h"
#include "platform/TopWindows.h"
#include "support/DropEvents.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"
#include "ui/Fonts.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// Answers the open dialog with the first file and counts the boxes instead of waiting on them.
class TAnsweringDialogs : public TDialogs {
  public:
    explicit TAnsweringDialogs(QString path) : FPath(std::move(path)) {}
    void ShowMessage(const QString&) override { ++Boxes; }
    void ShowFailure(const QString&) override { ++Boxes; }
    std::optional<QString> PromptOpenFile(const TFileDialogSpec&) override { return FPath; }
    std::optional<QString> PromptSaveFile(const TFileDialogSpec&) override { return {}; }
    int Boxes = 0;

  private:
    QString FPath;
};

// A file whose bytes come from standard input: one byte, whenever the parent sends it.
class TStandardInputStream : public TStream {
  public:
    int64_t Size() const override { return 1; }

  protected:
    int64_t ReadMore(void* buffer, int64_t count) override {
        const size_t got = std::fread(buffer, 1, static_cast<size_t>(count), stdin);
        FPosition += static_cast<int64_t>(got);
        return static_cast<int64_t>(got);
    }
};

std::string DigestStandardInput(const std::string&, const TDigestWatch& watch) {
    TStandardInputStream stream;
    TIdHashMessageDigest5 md5;
    md5.SetWatch(&watch);
    return TIdHashMessageDigest5::DigestToHex(md5.DigestStream(stream));
}

std::string ReadStandardInput(const std::string&, size_t limit) {
    std::string text(limit, '\0');
    text.resize(std::fread(text.data(), 1, limit, stdin));
    return text;
}

// Should the act never come, the program ends all the same, with a code no path here gives.
constexpr int WatchdogMs = 60'000;
constexpr int LostCode = 99;

}  // namespace

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s open|drop|blocked|blocked-list close|quit|escape FILE...\n",
                     argv[0]);
        return 2;
    }
    const QString intake = QString::fromLocal8Bit(argv[1]);
    const QString act = QString::fromLocal8Bit(argv[2]);
    QStringList files;
    for (int i = 3; i < argc; ++i) files << QString::fromLocal8Bit(argv[i]);

    RegisterWindowFont();
    SetApplicationTitle(QStringLiteral("Sumstone"));
    TAnsweringDialogs dialogs(files.front());
    InstallDialogs(&dialogs);
    TForm1 form1;
    if (form1.Refused()) return 3;
    const bool list = intake == QStringLiteral("blocked-list");
    const bool blocked = list || intake == QStringLiteral("blocked");
    if (blocked) {
        TDigestSession::TOptions options;
        options.Digest = DigestStandardInput;
        form1.SetDigestOptions(options);
        form1.SetListReader(ReadStandardInput);
    }
    TForm2 form2;
    form2.hide();
    form1.SetAboutWindow(&form2);
    form1.show();

    QTimer::singleShot(0, [&] {
        if (intake == QStringLiteral("open"))
            form1.openfile->click();
        else if (list)
            form1.HashWhenFree({CheckListsMark, SystemPath(files.front())});
        else
            SendFileDrop(&form1, files);
    });
    bool acted = false;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        // No progress shows while a list is read.
        if (acted || !(list ? form1.Digesting() : form1.Edit1->text().endsWith('%'))) return;
        acted = true;
        const auto before = std::chrono::steady_clock::now();
        if (act == QStringLiteral("close"))
            QTest::mouseClick(form1.closebutton, Qt::LeftButton);
        else if (act == QStringLiteral("escape"))
            QTest::keyClick(form1.Edit1, Qt::Key_Escape);
        else
            PostQuit("Sumstone");
        if (!blocked) return;
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - before;
        std::printf("%s returned after %.3f ms, busy %d\n", argv[2], took.count(),
                    form1.Digesting() ? 1 : 0);
        std::fflush(stdout);
        if (act == QStringLiteral("escape")) QTest::mouseClick(form1.closebutton, Qt::LeftButton);
    });
    ticks.start(5);
    QTimer::singleShot(WatchdogMs, [] { std::_Exit(LostCode); });

    const int code = application.Run();
    std::printf("log %lld boxes %d\n", static_cast<long long>(form1.Memo1->toPlainText().size()),
                dialogs.Boxes);
    std::fflush(stdout);
    InstallDialogs(nullptr);
    SessionReaper().Wait();
    if (blocked) std::printf("ended\n");
    return code;
}
