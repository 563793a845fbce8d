#include "PrivateFolder.h"

#include "OpenPrivateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

namespace {

// A folder that another user owns or may enter could hold a marker or a socket planted there to
// pass for ours. The effective user is the one that owns what this process creates.
bool IsPrivate(const struct stat& info) {
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

}  // namespace

TFd OpenPrivateFolder(const std::string& path) {
    TFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!folder.Valid() || ::fstat(folder.Get(), &info) != 0 || !IsPrivate(info)) return TFd();
    return folder;
}

bool EnsurePrivateFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return OpenPrivateFolder(folder).Valid();
}

std::string PrivateFolder() {
    // A runtime folder is the session's only when it is the user's own and closed to others, as
    // the desktop's convention requires; one that is shared (or a relative path) is passed over.
    // It may be reached through a link: the user's environment names it.
    std::string folder = "/tmp/sumstone-" + std::to_string(::geteuid());
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (runtime != nullptr && runtime[0] == '/' && ::stat(runtime, &info) == 0 && IsPrivate(info))
        folder = std::string(runtime) + "/sumstone";
    return EnsurePrivateFolder(folder) ? folder : std::string();
}
