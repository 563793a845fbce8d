#include "updater/SingleUpdater.h"

#include "platform/NamedMutex.h"
#include "platform/ProgramNames.h"
#include "platform/TopWindows.h"

bool HandedToRunningUpdater() {
    // Never destroyed: the system releases the name when the process ends.
    static const TNamedMutex* const instance = new TNamedMutex(UpdaterInstanceName);
    if (instance->Outcome() != TNamedMutex::AlreadyExists) return false;
    // One that has not published its title yet shows its window a moment later all the same.
    PostRaise(UpdaterTitle);
    return true;
}
