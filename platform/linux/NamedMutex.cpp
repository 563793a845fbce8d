#include "NamedMutex.h"

#include "PercentEscape.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

// A name is a lock file in the session's folder. Every holder keeps a shared flock on it, so the
// name exists exactly while some process holds one. Whether anybody holds it is asked by trying
// for an exclusive lock; a second lock file, the gate, is held around that question and the
// taking of the shared lock, so that two processes can never both find the name free.

namespace {

// Closes a descriptor when it goes out of scope.
class TDescriptor {
  public:
    explicit TDescriptor(int fd = -1) : FFd(fd) {}
    ~TDescriptor() {
        if (FFd >= 0) close(FFd);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Get() const { return FFd; }
    int Release() {
        const int fd = FFd;
        FFd = -1;
        return fd;
    }

  private:
    int FFd;
};

// The name as a file name: letters, digits, '-', '_' and '.' stay, everything else (a '/' above
// all) becomes %XX, so that every name maps to one file inside the folder.
std::string FileNameOf(const std::string& name) {
    return "mutex." + PercentEscaped(name, [](unsigned char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.';
           });
}

int OpenLockFile(const std::string& path) {
    int fd;
    do {
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int Flock(int fd, int operation) {
    int result;
    do {
        result = flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

}  // namespace

struct TNamedMutex::TImpl {
    TDescriptor Lock;
    explicit TImpl(int fd) : Lock(fd) {}
};

TNamedMutex::TNamedMutex(const std::string& name, const std::string& folder) {
    if (folder.empty()) return;
    const std::string base = folder + "/" + FileNameOf(name);

    TDescriptor gate(OpenLockFile(base + ".gate"));
    if (gate.Get() < 0 || Flock(gate.Get(), LOCK_EX) != 0) return;
    TDescriptor lock(OpenLockFile(base));
    if (lock.Get() < 0) return;

    TOutcome outcome;
    if (Flock(lock.Get(), LOCK_EX | LOCK_NB) == 0) {
        outcome = Created;
    } else if (errno == EWOULDBLOCK) {
        outcome = AlreadyExists;
    } else {
        return;
    }
    // Under the gate nobody else can ask between dropping the exclusive lock and taking the
    // shared one, so the conversion need not be atomic.
    if (Flock(lock.Get(), LOCK_SH | LOCK_NB) != 0) return;
    FImpl = std::make_unique<TImpl>(lock.Release());
    FOutcome = outcome;
}

TNamedMutex::~TNamedMutex() = default;

std::string TNamedMutex::NamedMutexFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return runtime;
    const std::string fallback = "/tmp/named-mutex-" + std::to_string(getuid());
    return EnsurePrivateFolder(fallback) ? fallback : std::string();
}

bool TNamedMutex::EnsurePrivateFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 077) == 0;
}
