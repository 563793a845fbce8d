// The cost of keeping the window alive during a long digest: HashFile alone against the hash
// window's Open File (the digest on a worker, the window's loop running beside it, the field
// showing progress and repainting) on the same cached file, in turn, in one process. Prints each
// round's times and the medians of the per-round ratios, of wall time and of the process's
// processor time; the latter is what the turns cost, whatever else the machine is doing meanwhile.
#include "digest/HashFile.h"
#include "hash/Unit1.h"
#include "platform/Exceptions.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

// Answers the open dialog with the benched file and prints any box instead of waiting on it.
class TBenchDialogs : public TDialogs {
  public:
    explicit TBenchDialogs(QString path) : FPath(std::move(path)) {}
    void ShowMessage(const QString& text) override { Print(text); }
    void ShowFailure(const QString& text) override { Print(text); }
    std::optional<QString> PromptOpenFile(const TFileDialogSpec&) override { return FPath; }
    std::optional<QString> PromptSaveFile(const TFileDialogSpec&) override { return {}; }

  private:
    static void Print(const QString& text) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
    QString FPath;
};

struct TTimes {
    double Wall, Processor;
};

TTimes TimesOf(const auto& work) {
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t processorStart = std::clock();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            static_cast<double>(std::clock() - processorStart) / CLOCKS_PER_SEC};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE ROUNDS\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application(argc, argv);
    SetApplicationTitle(QStringLiteral("Sumstone"));
    const QString path = QFile::decodeName(argv[1]);
    const int rounds = std::max(1, std::atoi(argv[2]));
    TBenchDialogs dialogs(path);
    InstallDialogs(&dialogs);

    TForm1 form;
    if (form.Refused()) return 1;
    form.show();
    while (!form.windowHandle() || !form.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    std::vector<double> wallRatios, processorRatios;
    for (int round = 0; round < rounds; ++round) {
        std::string digest;
        const TTimes alone = TimesOf([&] { digest = HashFile(argv[1]); });
        const TTimes windowed = TimesOf([&] {
            QEventLoop loop;
            QObject::connect(&form, &TForm1::DigestsEnded, &loop, &QEventLoop::quit);
            form.openfile->click();
            if (form.Digesting()) loop.exec();
        });
        if (form.Edit1->text().toStdString() != digest) {
            std::fprintf(stderr, "the window shows %s, HashFile gave %s\n",
                         form.Edit1->text().toLocal8Bit().constData(), digest.c_str());
            return 1;
        }
        std::printf("%.6f %.6f %.6f %.6f\n", alone.Wall, windowed.Wall, alone.Processor,
                    windowed.Processor);
        wallRatios.push_back(windowed.Wall / alone.Wall);
        processorRatios.push_back(windowed.Processor / alone.Processor);
    }
    std::printf("%.4f %.4f\n", Median(wallRatios), Median(processorRatios));
    return 0;
}
