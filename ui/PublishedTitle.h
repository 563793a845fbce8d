// A window title published for the life of an object, answering quit requests in the message
// loop and, where the program takes them, lists of files handed over.
#pragma once

#include "TopWindows.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QSocketNotifier;

// While it lives, the program's top-level window bearing `title` can be found by that title and
// asked to quit. A quit request that reaches it ends the program's message loop with exit code 0
// (RequestQuit); a message box or modal window shown at that moment ends as a cancel, and so does
// any box shown afterwards. Needs the QApplication to exist, and must be created and destroyed
// on its thread.
class TPublishedTitle {
  public:
    // Called, in the message loop (also a box's), with each list of files that another start
    // handed over, in its order.
    using TFilesTaken = std::function<void(const QStringList& paths)>;

    // Publishes `title`; with `filesTaken`, files handed over to the title are taken in and
    // given to it, else refused. Never throws: where the system refuses, the title simply cannot
    // be found, as if no window bore it; Published() tells.
    explicit TPublishedTitle(const QString& title, TFilesTaken filesTaken = {});
    ~TPublishedTitle();
    TPublishedTitle(const TPublishedTitle&) = delete;
    TPublishedTitle& operator=(const TPublishedTitle&) = delete;

    // True when the title could be published.
    bool Published() const { return FListener.Published(); }

  private:
    TTitleListener FListener;
    TFilesTaken FFilesTaken;
    std::unique_ptr<QSocketNotifier> FNotifier;  // declared after FListener: goes before it
};
