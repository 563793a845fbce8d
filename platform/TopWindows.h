// Top-level windows by title: a program publishes its window title so that another program of the
// same user can find it and ask it to quit.
#pragma once

#include <QString>

#include <memory>

// While it lives, the program's top-level window bearing `title` can be found by that title and
// asked to quit. A quit request that reaches it ends the program's message loop with exit code 0;
// a message box or modal window shown at that moment ends as a cancel, and so does any box shown
// afterwards. Only requests from the same user are honoured. Needs the QApplication to exist, and
// must be created and destroyed on its thread.
class TPublishedTitle {
  public:
    // Publishes `title`. Never throws: where the system refuses (no private folder, no socket),
    // the title simply cannot be found, as if no window bore it; Published() tells.
    explicit TPublishedTitle(const QString& title);
    // Withdraws the title.
    ~TPublishedTitle();
    TPublishedTitle(const TPublishedTitle&) = delete;
    TPublishedTitle& operator=(const TPublishedTitle&) = delete;

    // True when the title could be published.
    bool Published() const;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// Returns true when a live program of this user publishes exactly `title` (the whole title, case
// and blanks included). A publication left behind by a program that died counts as absent and is
// cleared away. Never throws.
bool FindTopWindow(const QString& title);

// Delivers a quit request to one live program of this user that publishes exactly `title`, and
// does not wait for it to end. Returns true when the request was handed over, false when no such
// program exists or the request could not be sent; a request handed over is honoured, however
// many other connections the program has open. Never throws.
bool PostQuit(const QString& title);
