// Top-level windows by title: a program publishes its window title so that another program of the
// same user can find it, ask it to quit, or hand it files.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// What came in for a published title since it was last asked.
struct TTitleRequests {
    // A whole quit request of this user came in.
    bool Quit = false;
    // A request of this user to bring the window forward came in.
    bool Raise = false;
    // The lists of files that PostFiles handed over, in the order they came in, each in its own
    // order; always empty for a listener that takes no files.
    std::vector<std::vector<std::string>> FileLists;
};

// While it lives, the title (UTF-8) can be found by FindTopWindow, asked to quit by PostQuit, to
// come forward by PostRaise and, when it takes files, handed files by PostFiles. The listener
// tells the publisher that requests wait by calling its TReady, and the publisher calls
// TakeRequests on its own thread; the application object's TPublishedTitle does that in the
// message loop. Only requests from the same user (on Windows also the same login session) are
// honoured.
class TTitleListener {
  public:
    // Called on a thread of the listener's own, never the publisher's, once requests wait to be
    // taken in (now and then twice for the same ones, never over and over while they wait). It
    // must not wait for the publisher's thread, nor call the listener: it only has TakeRequests
    // called there, soon.
    using TReady = std::function<void()>;

    // Publishes `title`; with `takesFiles`, lists of files handed over are taken in too (and
    // the sender told so), else refused. Without `ready`, nobody is told: the publisher may
    // still call TakeRequests whenever it likes. Never throws: where the system refuses (no
    // private folder, no socket, no thread), the title simply cannot be found, as if no window
    // bore it; Published() tells.
    explicit TTitleListener(const std::string& title, bool takesFiles = false, TReady ready = {});
    // Withdraws the title and drops every request still coming in; once it returns, TReady is
    // not called any more.
    ~TTitleListener();
    TTitleListener(const TTitleListener&) = delete;
    TTitleListener& operator=(const TTitleListener&) = delete;

    // True when the title could be published.
    bool Published() const;
    // Takes in, without waiting, what senders have delivered so far, and tells each sender of
    // files taken in that they were. Throws only std::bad_alloc.
    TTitleRequests TakeRequests();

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

// Delivers a request to bring its window forward to one live program of this user that publishes
// exactly `title`, as PostQuit delivers a quit request. Returns true when the request was handed
// over. Never throws.
bool PostRaise(const std::string& title);

// Hands `paths` (the system's path bytes, each as it stands) to one live program of this user
// that publishes exactly `title` and takes files, and waits, at most FilesAnswerTimeoutMs, until
// that program says it has taken them in. Returns true once it has; false when no such program
// exists, it takes no files, it refused them (another user's, a list too large), or it did not
// answer in time. Never throws.
bool PostFiles(const std::string& title, const std::vector<std::string>& paths);

// How long PostFiles waits for the program to take the files in. A program answers from its
// message loop, which runs beside its digests and inside its boxes, so an answer takes
// milliseconds; only a program that hangs reaches this, and its files are then not handed over.
inline constexpr int FilesAnswerTimeoutMs = 10000;
