/*
 * Collects the new content in a hidden temporary file and renames it over the target in Commit, so
 * that whoever opens the target finds the old content or the new, never a part. Write may be
 * called repeatedly before the one Commit. An object destroyed without a successful Commit removes
 * its temporary file and leaves the target alone.
 */
#include "AtomicFile.h"

#include "Exceptions.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t DefaultMode() {
    // The mask can be read only by setting it, hence the second call; 022 gives mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

struct TAtomicFile::TImpl {
    std::string Target;
    std::string Temporary;
    int Fd = -1;
    bool Committed = false;

    void Discard() {
        if (Fd >= 0) close(Fd);
        Fd = -1;
        if (!Committed && !Temporary.empty()) unlink(Temporary.c_str());
    }
};

TAtomicFile::TAtomicFile(const std::string& target) : FImpl(std::make_unique<TImpl>()) {
    FImpl->Target = target;
    // Beside the target, since rename cannot cross file systems; mkostemp replaces the six X in
    // place.
    std::string pattern = FolderOf(target) + "/." + NameOf(target) + ".partXXXXXX";
    FImpl->Fd = mkostemp(pattern.data(), O_CLOEXEC);
    if (FImpl->Fd < 0) throw EFCreateError(target, SystemErrorText(errno));
    FImpl->Temporary = pattern;
}

TAtomicFile::~TAtomicFile() { FImpl->Discard(); }

void TAtomicFile::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(FImpl->Fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throw EWriteError("Cannot write file \"" + DisplayPath(FImpl->Target) + "\". " +
                              SystemErrorText(errno));
        }
        // A write may take fewer bytes than asked; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

void TAtomicFile::Commit() {
    auto fail = [this](int code) {
        const std::string reason = SystemErrorText(code);
        FImpl->Discard();
        throw EWriteError("Cannot write file \"" + DisplayPath(FImpl->Target) + "\". " + reason);
    };
    struct stat existing {};
    // mkostemp made the file 0600, so a replaced file's mode is carried over.
    const mode_t mode =
        stat(FImpl->Target.c_str(), &existing) == 0 ? existing.st_mode & 07777 : DefaultMode();
    if (fchmod(FImpl->Fd, mode) != 0) fail(errno);
    // Before the rename, lest a crash leave the target's name on unwritten data.
    if (fsync(FImpl->Fd) != 0) fail(errno);
    if (close(FImpl->Fd) != 0) {
        // Linux frees the descriptor even when close fails; Discard must not close it again.
        FImpl->Fd = -1;
        fail(errno);
    }
    FImpl->Fd = -1;
    if (rename(FImpl->Temporary.c_str(), FImpl->Target.c_str()) != 0) {
        const int code = errno;
        FImpl->Discard();
        throw EFCreateError(FImpl->Target, SystemErrorText(code));
    }
    FImpl->Committed = true;
}

void SaveFileAtomically(const std::string& target, std::string_view bytes) {
    TAtomicFile file(target);
    file.Write(bytes);
    file.Commit();
}
