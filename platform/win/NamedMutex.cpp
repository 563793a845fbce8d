#include "platform/NamedMutex.h"

#include "platform/win/Handle.h"
#include "platform/win/SessionNames.h"

// A name is a mutex object of the login session ("Local\"): the system keeps it while any
// process has a handle to it, refused second holders included, and creates it atomically. The
// handle is not inheritable, so a program started from a holder does not hold it. A folder other
// than the user's private one gives names of its own (SessionTag), so that tests keep apart.

namespace {

// The object's name, or "" when `folder` cannot be used.
std::string ObjectName(const std::string& name, const std::string& folder) {
    if (!EnsurePrivateFolder(folder)) return std::string();
    return "Local\\" + name + SessionTag(folder);
}

}  // namespace

struct TNamedMutex::TImpl {
    THandle Mutex;
    explicit TImpl(HANDLE mutex) : Mutex(mutex) {}
};

TNamedMutex::TNamedMutex(const std::string& name, const std::string& folder) {
    const std::string objectName = ObjectName(name, folder);
    if (objectName.empty()) return;
    const HANDLE mutex = ::CreateMutexA(nullptr, FALSE, objectName.c_str());
    const DWORD error = ::GetLastError();
    if (mutex == nullptr) return;
    FImpl = std::make_unique<TImpl>(mutex);
    FOutcome = error == ERROR_ALREADY_EXISTS ? AlreadyExists : Created;
}

TNamedMutex::~TNamedMutex() = default;

bool NamedMutexHeld(const std::string& name, const std::string& folder) {
    const std::string objectName = ObjectName(name, folder);
    if (objectName.empty()) return false;
    const THandle mutex(::OpenMutexA(SYNCHRONIZE, FALSE, objectName.c_str()));
    // Opened: some process has it. Refused access: it exists all the same, made by someone whose
    // rights keep us out.
    return mutex.Valid() || ::GetLastError() == ERROR_ACCESS_DENIED;
}
