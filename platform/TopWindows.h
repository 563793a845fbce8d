// Top-level windows by title: a program publishes its window title so that another program of the
// same user can find it and ask it to quit.
#pragma once

#include <memory>
#include <string>

// While it lives, the title (UTF-8) can be found by FindTopWindow and asked to quit by PostQuit.
// The publisher learns of requests by watching ReadyHandle and calling TakeRequests on its own
// thread whenever the handle is ready; the application object's TPublishedTitle does that in the
// message loop. Only requests from the same user are honoured.
class TTitleListener {
  public:
    // Publishes `title`. Never throws: where the system refuses (no private folder, no socket),
    // the title simply cannot be found, as if no window bore it; Published() tells.
    explicit TTitleListener(const std::string& title);
    // Withdraws the title and drops every request still coming in.
    ~TTitleListener();
    TTitleListener(const TTitleListener&) = delete;
    TTitleListener& operator=(const TTitleListener&) = delete;

    // True when the title could be published.
    bool Published() const;
    // A handle that becomes readable while requests wait to be taken in; -1 when not published.
    // Never fails.
    int ReadyHandle() const;
    // Takes in, without waiting, what senders have delivered so far. Returns true when a whole
    // quit request of this user came in. Throws only std::bad_alloc.
    bool TakeRequests();

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

// Returns true when a live program of this user publishes exactly `title` (the whole title, case
// and blanks included). A publication left behind by a program that died counts as absent and is
// cleared away. Never throws.
bool FindTopWindow(const std::string& title);

// Delivers a quit request to one live program of this user that publishes exactly `title`, and
// does not wait for it to end. Returns true when the request was handed over, false when no such
// program exists or the request could not be sent; a request handed over is honoured, however
// many other connections the program has open. Never throws.
bool PostQuit(const std::string& title);
