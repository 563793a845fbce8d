// A window title published for the life of an object, answering quit requests and requests to
// come forward in the message loop and, where the program takes them, lists of files handed over.
#pragma once

#include "platform/TopWindows.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// While it lives, the program's top-level window bearing `title` can be found by that title and
// asked to quit. A quit request that reaches it ends the program's message loop with exit code 0
// (RequestQuit); a message box or modal window shown at that moment ends as a cancel, and so does
// any box shown afterwards. A request to come forward brings the window given to
// BringForwardOnRequest into sight. Needs the QApplication to exist, and must be created and
// destroyed on its thread.
class TPublishedTitle {
  public:
    // Called, in the message loop (also a box's), with each list of files that another start
    // handed over, in its order, each path the system's bytes as that start had them.
    using TFilesTaken = std::function<void(const std::vector<std::string>& paths)>;

    // Publishes `title`; with `filesTaken`, files handed over to the title are taken in and
    // given to it, else refused. Never throws: where the system refuses, the title simply cannot
    // be found, as if no window bore it; Published() tells.
    explicit TPublishedTitle(const QString& title, TFilesTaken filesTaken = {});
    ~TPublishedTitle();
    TPublishedTitle(const TPublishedTitle&) = delete;
    TPublishedTitle& operator=(const TPublishedTitle&) = delete;

    // True when the title could be published.
    bool Published() const { return FListener.Published(); }
    // From now on, a request to come forward brings `window` into sight (BringIntoSight) while
    // it is shown; until a window is given, and once it is gone, such requests do nothing.
    // Never throws.
    void BringForwardOnRequest(QWidget* window) { FForward = window; }

  private:
    // Takes in what came and acts on it, in the message loop.
    void TakeRequests();

    // Where the listener's thread queues a call of TakeRequests: gone with the object, and
    // with it every call still queued.
    QObject FQueue;
    TFilesTaken FFilesTaken;
    QPointer<QWidget> FForward;
    // Declared last, so it goes first: its thread queues nothing once it is gone.
    TTitleListener FListener;
};
