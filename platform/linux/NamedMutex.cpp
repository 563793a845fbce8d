#include "platform/NamedMutex.h"

#include "platform/PercentEscape.h"
#include "platform/linux/OpenPrivateFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>

// A name is a lock file in the session's folder. Every holder keeps a shared flock on it, so the
// name exists exactly while some process holds one. Whether anybody holds it is asked by trying
// for an exclusive lock; a second lock file, the gate, is held around that question and the
// taking of the shared lock, so that two processes can never both find the name free.

namespace {

// The name as a file name: letters, digits, '-', '_' and '.' stay, everything else (a '/' above
// all) becomes %XX, so that every name maps to one file inside the folder.
std::string FileNameOf(const std::string& name) {
    return "mutex." + PercentEscaped(name, [](unsigned char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.';
           });
}

TFd OpenLockFile(const TFd& folder, const std::string& name) {
    return TFd(RetryInterrupted([&] {
        return ::openat(folder.Get(), name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                        0600);
    }));
}

int Flock(const TFd& file, int operation) {
    return RetryInterrupted([&] { return ::flock(file.Get(), operation); });
}

}  // namespace

struct TNamedMutex::TImpl {
    TFd Lock;
    explicit TImpl(TFd lock) : Lock(std::move(lock)) {}
};

TNamedMutex::TNamedMutex(const std::string& name, const std::string& folder) {
    if (folder.empty()) return;
    const TFd privateFolder = OpenPrivateFolder(folder);
    if (!privateFolder.Valid()) return;
    const std::string file = FileNameOf(name);

    const TFd gate = OpenLockFile(privateFolder, file + ".gate");
    if (!gate.Valid() || Flock(gate, LOCK_EX) != 0) return;
    TFd lock = OpenLockFile(privateFolder, file);
    if (!lock.Valid()) return;

    TOutcome outcome;
    if (Flock(lock, LOCK_EX | LOCK_NB) == 0) {
        outcome = Created;
    } else if (errno == EWOULDBLOCK) {
        outcome = AlreadyExists;
    } else {
        return;
    }
    // Under the gate nobody else can ask between dropping the exclusive lock and taking the
    // shared one, so the conversion need not be atomic.
    if (Flock(lock, LOCK_SH | LOCK_NB) != 0) return;
    FImpl = std::make_unique<TImpl>(std::move(lock));
    FOutcome = outcome;
}

TNamedMutex::~TNamedMutex() = default;

bool NamedMutexHeld(const std::string& name, const std::string& folder) {
    if (folder.empty()) return false;
    const TFd privateFolder = OpenPrivateFolder(folder);
    if (!privateFolder.Valid()) return false;
    const std::string file = FileNameOf(name);
    // Under the gate, a start that is taking the name cannot meet this question's brief
    // exclusive lock, which would tell it that the name is held.
    const TFd gate = OpenLockFile(privateFolder, file + ".gate");
    if (!gate.Valid() || Flock(gate, LOCK_EX) != 0) return false;
    const TFd lock(RetryInterrupted([&] {
        return ::openat(privateFolder.Get(), file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    }));
    if (!lock.Valid()) return false;                        // never made: nobody ever held it
    if (Flock(lock, LOCK_EX | LOCK_NB) == 0) return false;  // closing the file lets go again
    return errno == EWOULDBLOCK;
}
