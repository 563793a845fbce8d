#include "platform/FileWriter.h"

#include "platform/Exceptions.h"
#include "platform/linux/Fd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

// Every temporary file is held under an exclusive flock from just after it is made until it is
// renamed or removed. A writer that dies (a killed updater) leaves its temporary file unlocked,
// so the next writer into that folder can tell a leftover from a live writer's file and removes
// only leftovers.
//
// Hard links: the rename gives the target's name a new file, so other names of the old file
// keep the old bytes. Written in place, every name sees the new bytes.

namespace {

// Temporary names are ".sumstone-" + 8 letters or digits + ".part": short whatever the target's
// name (a name that fits the folder always leaves room for them), hidden, and distinct enough
// that removing leftovers never touches a file of someone else's.
constexpr std::string_view TemporaryPrefix = ".sumstone-";
constexpr std::string_view TemporarySuffix = ".part";
constexpr size_t TemporaryRandomLength = 8;
constexpr std::string_view TemporaryAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// Names are random over 62^8, so a clash is already rare; the limit only ends a loop on a
// folder where every attempt fails the same odd way.
constexpr int TemporaryAttempts = 100;
// The kernel's own limit on links followed in one path lookup.
constexpr int MaxLinkHops = 40;

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Whether the kernel's rule for links in shared folders (fs.protected_symlinks) lets this user
// follow the link `path`: in a folder that is sticky and writable by everybody, as /tmp is, only
// a link of the user's own or of the folder's owner is followed, so that nobody can aim another
// user's writes at that user's files. The rule holds here whatever the machine's setting.
bool MayFollow(const std::string& path, const struct stat& link) {
    struct stat folder {};
    if (::stat(FolderOf(path).c_str(), &folder) != 0) return false;
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// The file that writing to `path` reaches: symbolic links in the last name are followed, as an
// open would follow them, so the temporary file is made beside the file that gets replaced and
// the link stays. A dangling link leads to the file it names, which the write then creates.
// Throws EFCreateError (naming `target`) on a loop of links, and with the system's "Permission
// denied" on a link that the kernel's rule does not let this user follow (MayFollow).
std::string FollowLinks(const std::string& target) {
    std::string path = target;
    for (int hop = 0; hop <= MaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        if (!MayFollow(path, info)) throw EFCreateError(target, SystemErrorText(EACCES));
        std::string link(static_cast<size_t>(info.st_size > 0 ? info.st_size : 4096), '\0');
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length <= 0) return path;  // the open below reports what is wrong with it
        link.resize(static_cast<size_t>(length));
        path = link.front() == '/' ? link : FolderOf(path) + "/" + link;
    }
    throw EFCreateError(target, SystemErrorText(ELOOP));
}

std::string RandomName() {
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, TemporaryAlphabet.size() - 1);
    std::string name(TemporaryPrefix);
    for (size_t i = 0; i < TemporaryRandomLength; ++i) name += TemporaryAlphabet[pick(random)];
    name += TemporarySuffix;
    return name;
}

bool IsTemporaryName(std::string_view name) {
    if (name.size() != TemporaryPrefix.size() + TemporaryRandomLength + TemporarySuffix.size())
        return false;
    if (!name.starts_with(TemporaryPrefix) || !name.ends_with(TemporarySuffix)) return false;
    const std::string_view middle = name.substr(TemporaryPrefix.size(), TemporaryRandomLength);
    return middle.find_first_not_of(TemporaryAlphabet) == std::string_view::npos;
}

// True while `path` names the file open at `fd`.
bool StillNamed(int fd, const std::string& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Removes the temporary files in `folder` that no live writer holds. Best effort: a leftover
// that cannot be removed stays for a later run, and the write goes on regardless.
void RemoveLeftovers(const std::string& folder) {
    const TFd listing(RetryInterrupted(
        [&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!listing.Valid()) return;
    for (const std::string& name : FolderNames(listing)) {
        if (!IsTemporaryName(name)) continue;
        const std::string path = folder + "/" + name;
        TFd file(RetryInterrupted([&] {
            return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        }));
        if (!file.Valid()) continue;
        if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) continue;  // a live writer's
        // Between the open and the lock its writer may have renamed it away and another file
        // taken the name; remove the name only while it is still the file we hold.
        struct stat held {};
        if (::fstat(file.Get(), &held) != 0 || !S_ISREG(held.st_mode)) continue;
        if (StillNamed(file.Get(), path)) ::unlink(path.c_str());
    }
}

// The process's umask, read without changing it (as umask() would, for every thread at once);
// the usual 022 where the system does not say.
mode_t CurrentUmask() {
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (status == nullptr) return 022;
    unsigned int mask = 022;
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "Umask: %o", &mask) == 1) break;
    std::fclose(status);
    return static_cast<mode_t>(mask & 0777);
}

// The permission bits that a file created with mode 0666 in `folder` gets: those of the
// folder's default ACL where it has one (the umask does not count then), else 0666 less the
// umask. The temporary file is made private and takes these bits only once it is complete.
mode_t NewFileMode(const std::string& folder) {
    // The kernel's form of an ACL: a 4-byte version, then entries of a 2-byte tag, 2-byte
    // permission bits and a 4-byte id.
    constexpr std::uint16_t OwnerTag = 0x01, GroupTag = 0x04, MaskTag = 0x10, OtherTag = 0x20;
    unsigned char acl[1024];
    const ssize_t size = ::getxattr(folder.c_str(), "system.posix_acl_default", acl, sizeof acl);
    if (size < 4 + 8 || (size - 4) % 8 != 0) return 0666 & ~CurrentUmask();
    int owner = -1, group = -1, mask = -1, other = -1;
    for (ssize_t at = 4; at < size; at += 8) {
        std::uint16_t tag, perm;
        std::memcpy(&tag, acl + at, 2);
        std::memcpy(&perm, acl + at + 2, 2);
        if (tag == OwnerTag) owner = perm & 7;
        if (tag == GroupTag) group = perm & 7;
        if (tag == MaskTag) mask = perm & 7;
        if (tag == OtherTag) other = perm & 7;
    }
    if (owner < 0 || group < 0 || other < 0) return 0666 & ~CurrentUmask();
    return static_cast<mode_t>((owner << 6 | (mask >= 0 ? mask : group) << 3 | other) & 0666);
}

}  // namespace

struct TFileWriter::TImpl {
    std::string Target;    // as the caller named it; failure texts name this
    std::string Resolved;  // the file that gets replaced, links followed
    std::string Temporary;
    TFd File;  // the temporary file, or the target itself when written in place
    bool InPlace = false;
    bool Emptied = false;  // in place: the old bytes are cut away
    bool Existing = false;
    struct stat Old {};
    bool Committed = false;

    [[noreturn]] void FailWrite(int code) const {
        throw EWriteError(Target, SystemErrorText(code));
    }

    // Makes and locks a fresh temporary file in the target's folder. It starts private, so
    // that no other user can read the bytes before they are in place or hold a lock on it, and
    // takes its mode at Commit: the old file's, or the one a new file gets (NewFileMode).
    // Returns the error number when none can be made.
    int MakeTemporary() {
        const std::string folder = FolderOf(Resolved);
        int error = EEXIST;
        for (int attempt = 0; attempt < TemporaryAttempts; ++attempt) {
            const std::string path = folder + "/" + RandomName();
            TFd file(RetryInterrupted([&] {
                return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                              0600);
            }));
            if (!file.Valid()) {
                error = errno;
                if (error == EEXIST) continue;
                return error;
            }
            // A writer that removed leftovers in the instant between our open and our lock may
            // have taken this file for one, and may hold it locked: then make another rather
            // than wait on a lock that is not ours. Where the file system offers no locks, no
            // writer can tell leftovers either, so none removes this file.
            if (RetryInterrupted([&] { return ::flock(file.Get(), LOCK_EX | LOCK_NB); }) != 0) {
                if (errno == EWOULDBLOCK) {
                    if (StillNamed(file.Get(), path)) ::unlink(path.c_str());
                    continue;
                }
            } else if (!StillNamed(file.Get(), path)) {
                continue;
            }
            File = std::move(file);
            Temporary = path;
            return 0;
        }
        return error;
    }

    void Discard() {
        if (!Temporary.empty()) ::unlink(Temporary.c_str());  // still locked: no one else's
        Temporary.clear();
        File.Reset();
    }

    void EmptyOnce() {
        if (Emptied) return;
        Emptied = true;
        if (S_ISREG(Old.st_mode) && ::ftruncate(File.Get(), 0) != 0) FailWrite(errno);
    }

    void CommitInPlace() {
        EmptyOnce();
        if (S_ISREG(Old.st_mode) && ::fsync(File.Get()) != 0) FailWrite(errno);
        if (const int error = File.Close()) FailWrite(error);
    }

    void CommitTemporary() {
        if (Existing) {
            // Owner first: a change of owner clears the set-user-ID and set-group-ID bits.
            // Setting them fails where the process may not (an ordinary user giving the file
            // away); the file then belongs to the writer, as any file it creates does.
            if (::fchown(File.Get(), Old.st_uid, Old.st_gid) != 0 &&
                ::fchown(File.Get(), static_cast<uid_t>(-1), Old.st_gid) != 0) {
                // Nor the group: the file keeps the writer's, as a file it creates would.
            }
            if (::fchmod(File.Get(), Old.st_mode & 07777) != 0) FailWrite(errno);
        } else if (::fchmod(File.Get(), NewFileMode(FolderOf(Resolved))) != 0) {
            FailWrite(errno);
        }
        if (::fsync(File.Get()) != 0) FailWrite(errno);
        if (::rename(Temporary.c_str(), Resolved.c_str()) != 0)
            throw EFCreateError(Target, SystemErrorText(errno));
        Temporary.clear();
        // The rename reaches the disk with the folder; a failure here loses nothing written.
        const TFd folder(RetryInterrupted([&] {
            return ::open(FolderOf(Resolved).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }));
        if (folder.Valid()) (void)::fsync(folder.Get());
        File.Reset();  // releases the lock only now that the temporary name is gone
    }
};

TFileWriter::TFileWriter(const std::string& target) : FImpl(std::make_unique<TImpl>()) {
    TImpl& self = *FImpl;
    self.Target = target;
    self.Resolved = FollowLinks(target);

    // Opening the existing target for writing (without emptying it) asks the system itself
    // whether this user may write it: its mode, a read-only file system, an immutable or
    // append-only file, a running program, a folder all give the system's own reason here,
    // before anything is written. No write bit at all counts as read-only for every user, the
    // superuser included, as the file's owner means it.
    TFd opened(RetryInterrupted([&] {
        return ::open(self.Resolved.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }));
    if (opened.Valid()) {
        if (::fstat(opened.Get(), &self.Old) != 0)
            throw EFCreateError(self.Target, SystemErrorText(errno));
        if (S_ISREG(self.Old.st_mode) && (self.Old.st_mode & 0222) == 0)
            throw EFCreateError(self.Target, SystemErrorText(EACCES));
        self.Existing = true;
    } else if (errno != ENOENT) {
        throw EFCreateError(self.Target, SystemErrorText(errno));
    }

    // The probe only must not wait (a pipe without a reader); writes in place may.
    if (self.Existing) ::fcntl(opened.Get(), F_SETFL, ::fcntl(opened.Get(), F_GETFL) & ~O_NONBLOCK);

    // A device or a pipe is written as such; renaming a file over it would replace the device.
    if (self.Existing && !S_ISREG(self.Old.st_mode)) {
        self.File = std::move(opened);
        self.InPlace = true;
        return;
    }

    RemoveLeftovers(FolderOf(self.Resolved));
    const int error = self.MakeTemporary();
    if (error == 0) return;
    // A full disk or quota would fail a write in place as well, after emptying the old file.
    if (error != EACCES && error != EPERM) throw EFCreateError(self.Target, SystemErrorText(error));

    // The folder refuses new names to this user, yet the system may still let this user empty
    // and rewrite the target itself, as creating over a file does. Do just that; a failure may
    // then leave the target emptied or partly written, which is all the system allows here.
    if (!self.Existing) {
        opened = TFd(RetryInterrupted([&] {
            return ::open(self.Resolved.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                          0666);
        }));
        if (!opened.Valid()) throw EFCreateError(self.Target, SystemErrorText(errno));
        self.Emptied = true;
        self.Old.st_mode = S_IFREG;
    }
    self.File = std::move(opened);
    self.InPlace = true;
}

TFileWriter::~TFileWriter() {
    if (!FImpl->Committed) FImpl->Discard();
}

void TFileWriter::Write(std::string_view bytes) {
    if (!FImpl->File.Valid()) FImpl->FailWrite(EBADF);
    if (FImpl->InPlace) FImpl->EmptyOnce();
    while (!bytes.empty()) {
        const ssize_t written = RetryInterrupted(
            [&] { return ::write(FImpl->File.Get(), bytes.data(), bytes.size()); });
        if (written < 0) FImpl->FailWrite(errno);
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

bool TFileWriter::WritesInPlace() const { return FImpl->InPlace; }

void TFileWriter::Commit() {
    if (!FImpl->File.Valid()) FImpl->FailWrite(EBADF);
    try {
        if (FImpl->InPlace) {
            FImpl->CommitInPlace();
        } else {
            FImpl->CommitTemporary();
        }
    } catch (...) {
        FImpl->Discard();
        throw;
    }
    FImpl->Committed = true;
}

void RemoveWriteLeftovers(const std::string& folder) { RemoveLeftovers(folder); }

void WriteWholeFile(const std::string& target, std::string_view bytes) {
    TFileWriter file(target);
    file.Write(bytes);
    file.Commit();
}
