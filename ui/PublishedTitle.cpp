#include "PublishedTitle.h"

#include "Application.h"

#include <QSocketNotifier>

TPublishedTitle::TPublishedTitle(const QString& title) : FListener(title.toStdString()) {
    if (!FListener.Published()) return;
    FNotifier = std::make_unique<QSocketNotifier>(FListener.ReadyHandle(), QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, FNotifier.get(), [this] {
        Guarded([this] {
            if (FListener.TakeRequests()) RequestQuit();
        });
    });
}

TPublishedTitle::~TPublishedTitle() = default;
