// Sumstone as its entry runs it, with one act of the user scripted: it hashes the files named
// on its command line through Open File ("open") or a drop ("drop"), and once the field shows
// progress it is closed by its close mark ("close") or asked to quit as the updater asks
// ("quit"). Prints "log <characters> boxes <count>" as it ends, and exits with the loop's code.
#include "Application.h"
#include "Dialogs.h"
#include "DropEvents.h"
#include "Fonts.h"
#include "SessionReaper.h"
#include "TopWindows.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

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

// Should the act never come, the program ends all the same, with a code no path here gives.
constexpr int WatchdogMs = 60'000;
constexpr int LostCode = 99;

}  // namespace

int main(int argc, char** argv) {
    TApplication application(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s open|drop close|quit FILE...\n", argv[0]);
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
    TForm2 form2;
    form2.hide();
    form1.SetAboutWindow(&form2);
    form1.show();

    QTimer::singleShot(0, [&] {
        if (intake == QStringLiteral("open"))
            form1.openfile->click();
        else
            SendFileDrop(&form1, files);
    });
    bool acted = false;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        if (acted || !form1.Edit1->text().endsWith('%')) return;
        acted = true;
        if (act == QStringLiteral("close"))
            QTest::mouseClick(form1.closebutton, Qt::LeftButton);
        else
            PostQuit("Sumstone");
    });
    ticks.start(5);
    QTimer::singleShot(WatchdogMs, [] { std::_Exit(LostCode); });

    const int code = application.Run();
    std::printf("log %lld boxes %d\n", static_cast<long long>(form1.Memo1->toPlainText().size()),
                dialogs.Boxes);
    InstallDialogs(nullptr);
    SessionReaper().Wait();
    return code;
}
