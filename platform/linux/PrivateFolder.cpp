#include "platform/PrivateFolder.h"

#include "platform/linux/OpenPrivateFolder.h"

#include "platform/Exceptions.h"
#include "platform/linux/Fd.h"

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

struct TPrivateFile::TImpl {
    TFd File;
    std::uint64_t Size = 0;
};

TPrivateFile::TPrivateFile(const std::string& path) : FImpl(std::make_unique<TImpl>()) {
    TFd file(RetryInterrupted([&] {
        return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }));
    struct stat info {};
    if (!file.Valid() || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid())
        return;
    FImpl->File = std::move(file);
    FImpl->Size = static_cast<std::uint64_t>(info.st_size);
}

TPrivateFile::~TPrivateFile() = default;

bool TPrivateFile::Valid() const { return FImpl->File.Valid(); }

std::uint64_t TPrivateFile::Size() const { return FImpl->Size; }

std::optional<std::string> TPrivateFile::Read(std::size_t count) {
    if (!Valid()) return std::nullopt;
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const ssize_t read = RetryInterrupted(
            [&] { return ::read(FImpl->File.Get(), bytes.data() + got, count - got); });
        if (read < 0) return std::nullopt;
        if (read == 0) break;
        got += static_cast<std::size_t>(read);
    }
    bytes.resize(got);
    return bytes;
}

namespace {

// The folder that PrivateFolder makes or uses, whether or not it turns out to be private.
std::string ChosenFolder() {
    // A runtime folder is the session's only when it is the user's own and closed to others, as
    // the desktop's convention requires; one that is shared (or a relative path) is passed over.
    // It may be reached through a link: the user's environment names it.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (runtime != nullptr && runtime[0] == '/' && ::stat(runtime, &info) == 0 && IsPrivate(info))
        return std::string(runtime) + "/sumstone";
    return "/tmp/sumstone-" + std::to_string(::geteuid());
}

}  // namespace

std::string PrivateFolder() {
    const std::string folder = ChosenFolder();
    return EnsurePrivateFolder(folder) ? folder : std::string();
}

std::string PrivateFolderProblem() {
    const std::string folder = ChosenFolder();
    if (EnsurePrivateFolder(folder)) return {};
    struct stat info {};
    std::string what;
    if (::lstat(folder.c_str(), &info) != 0) {
        what = "cannot be made: " + SystemErrorText(errno);
    } else if (!S_ISDIR(info.st_mode)) {
        what = "is not a folder";
    } else if (info.st_uid != ::geteuid()) {
        what = "belongs to another user, who may have made it first to get in the way";
    } else {
        what = "is open to other users";
    }
    return "Sumstone's private folder \"" + folder + "\" " + what +
           ". Without it a second Sumstone is not refused, files are not handed to a running one, "
           "and the updater cannot ask Sumstone to quit or keep its log. Have the folder removed, "
           "or set XDG_RUNTIME_DIR to a folder of your own that only you may open.";
}
