#include "AlreadyRunning.h"

#include "NamedMutex.h"
#include "ProgramNames.h"

bool AlreadyRunning() {
    // Never destroyed: the system releases the name when the process ends.
    static const TNamedMutex* const mutex = new TNamedMutex(SumstoneInstanceName);
    return mutex->Outcome() == TNamedMutex::AlreadyExists;
}
