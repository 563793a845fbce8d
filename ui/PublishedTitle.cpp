/*
 * Carries requests from the listener's thread into the message loop: the listener's callback only
 * queues a call on FQueue, and TakeRequests then collects what has gathered and acts on it.
 */
#include "ui/PublishedTitle.h"

#include "ui/Application.h"
#include "ui/WindowInSight.h"

#include <QMetaObject>
#include <QWidget>

#include <utility>

TPublishedTitle::TPublishedTitle(const QString& title, TFilesTaken filesTaken)
    : FFilesTaken(std::move(filesTaken)),
      FListener(title.toStdString(), static_cast<bool>(FFilesTaken), [this] {
          // On the listener's thread: posting an event is safe from any thread.
          QMetaObject::invokeMethod(
              &FQueue, [this] { TakeRequests(); }, Qt::QueuedConnection);
      }) {}

TPublishedTitle::~TPublishedTitle() = default;

void TPublishedTitle::TakeRequests() {
    Guarded([this] {
        const TTitleRequests requests = FListener.TakeRequests();
        for (const std::vector<std::string>& paths : requests.FileLists) FFilesTaken(paths);
        if (requests.Raise && FForward && FForward->isVisible()) BringIntoSight(*FForward);
        // Quit comes last, so files handed over in the same batch are passed on first.
        if (requests.Quit) RequestQuit();
    });
}
