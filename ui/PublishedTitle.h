// A window title published for the life of an object, answering quit requests in the message loop.
#pragma once

#include "TopWindows.h"

#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

// While it lives, the program's top-level window bearing `title` can be found by that title and
// asked to quit. A quit request that reaches it ends the program's message loop with exit code 0
// (RequestQuit); a message box or modal window shown at that moment ends as a cancel, and so does
// any box shown afterwards. Needs the QApplication to exist, and must be created and destroyed
// on its thread.
class TPublishedTitle {
  public:
    // Publishes `title`. Never throws: where the system refuses, the title simply cannot be
    // found, as if no window bore it; Published() tells.
    explicit TPublishedTitle(const QString& title);
    ~TPublishedTitle();
    TPublishedTitle(const TPublishedTitle&) = delete;
    TPublishedTitle& operator=(const TPublishedTitle&) = delete;

    // True when the title could be published.
    bool Published() const { return FListener.Published(); }

  private:
    TTitleListener FListener;
    std::unique_ptr<QSocketNotifier> FNotifier;  // declared after FListener: goes before it
};
