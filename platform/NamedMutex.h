// The named mutex: a marker of the user's login session whose existence alone counts, used to
// keep a program to one instance. "Create it, or tell me it already exists."
#pragma once

#include "platform/PrivateFolder.h"

#include <memory>
#include <string>

class TNamedMutex {
  public:
    enum TOutcome {
        Created,        // no process held the name; this one now does
        AlreadyExists,  // another holder has the name; this one holds it as well from now on
        Failed,         // the marker could not be made or opened; nothing is held
    };

    // Creates the mutex `name` in `folder` (this user's private folder unless a caller names
    // another), or opens it when some process already holds it.
    // Creating is atomic: of several processes that try at once, exactly one is told Created.
    // The name stays taken while any process holds it, an AlreadyExists holder included, and is
    // released when every holder has destroyed its object or ended. A program started from a
    // holder does not inherit the hold. A folder that is not private to this user (see
    // EnsurePrivateFolder) is never used: another user could hold names there. Never throws; a
    // failure, that one included, gives Failed.
    explicit TNamedMutex(const std::string& name, const std::string& folder = PrivateFolder());
    // Releases this holder's share of the name.
    ~TNamedMutex();
    TNamedMutex(const TNamedMutex&) = delete;
    TNamedMutex& operator=(const TNamedMutex&) = delete;

    TOutcome Outcome() const { return FOutcome; }

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    TOutcome FOutcome = Failed;
};

// True while some process holds the mutex `name` in `folder` (see TNamedMutex), without taking
// any hold of it: a program that waits for another to let go asks this. False when nobody holds
// it, or the folder cannot be used. Never throws.
bool NamedMutexHeld(const std::string& name, const std::string& folder = PrivateFolder());
