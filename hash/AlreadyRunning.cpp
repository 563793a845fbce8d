#include "AlreadyRunning.h"

#include "NamedMutex.h"

bool AlreadyRunning() {
    // Never destroyed: the system releases the name when the process ends.
    static const TNamedMutex* const mutex = new TNamedMutex(SingleInstanceName);
    return mutex->Outcome() == TNamedMutex::AlreadyExists;
}
