// The named mutex: a marker of the user's login session whose existence alone counts, used to
// keep a program to one instance. "Create it, or tell me it already exists."
#pragma once

#include <memory>
#include <string>

class TNamedMutex {
  public:
    enum TOutcome {
        Created,        // no process held the name; this one now does
        AlreadyExists,  // another holder has the name; this one holds it as well from now on
        Failed,         // the marker could not be made or opened; nothing is held
    };

    // Creates the mutex `name` in `folder`, or opens it when some process already holds it.
    // Creating is atomic: of several processes that try at once, exactly one is told Created.
    // The name stays taken while any process holds it, an AlreadyExists holder included, and is
    // released when every holder has destroyed its object or ended. A program started from a
    // holder does not inherit the hold. Never throws; a failure gives Failed.
    explicit TNamedMutex(const std::string& name, const std::string& folder = NamedMutexFolder());
    // Releases this holder's share of the name.
    ~TNamedMutex();
    TNamedMutex(const TNamedMutex&) = delete;
    TNamedMutex& operator=(const TNamedMutex&) = delete;

    TOutcome Outcome() const { return FOutcome; }

    // The folder that holds the markers of this login session: $XDG_RUNTIME_DIR where it is set,
    // otherwise a private folder of this user below /tmp, made on first use. Returns "" when
    // neither is usable. Never throws.
    static std::string NamedMutexFolder();
    // Makes sure that `folder` is private to this user: creates it with mode 0700 when it is
    // missing; an existing one must be a real folder (not a link), owned by this user, with no
    // access for group or others. Returns false when it is not, or cannot be made. Never throws.
    static bool EnsurePrivateFolder(const std::string& folder);

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    TOutcome FOutcome = Failed;
};
