#include "ui/PublishedTitle.h"

#include "ui/Application.h"
#include "ui/WindowInSight.h"

#include <QSocketNotifier>
#include <QWidget>

#include <utility>

TPublishedTitle::TPublishedTitle(const QString& title, TFilesTaken filesTaken)
    : FListener(title.toStdString(), static_cast<bool>(filesTaken)),
      FFilesTaken(std::move(filesTaken)) {
    if (!FListener.Published()) return;
    FNotifier = std::make_unique<QSocketNotifier>(FListener.ReadyHandle(), QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, FNotifier.get(), [this] {
        Guarded([this] {
            const TTitleRequests requests = FListener.TakeRequests();
            for (const std::vector<std::string>& paths : requests.FileLists) FFilesTaken(paths);
            if (requests.Raise && FForward && FForward->isVisible()) BringIntoSight(*FForward);
            if (requests.Quit) RequestQuit();
        });
    });
}

TPublishedTitle::~TPublishedTitle() = default;
