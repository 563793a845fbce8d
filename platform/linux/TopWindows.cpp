#include "TopWindows.h"

#include "Application.h"
#include "Fd.h"

#include <QCryptographicHash>
#include <QObject>
#include <QSocketNotifier>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Each published title is a listening Unix socket in a folder that only this user can enter. The
// socket's name carries a digest of the title, the publishing process and a sequence number, so
// several processes (and several windows of one process) may publish the same title side by side.
// A live socket accepts connections even while its program is busy, as a window's message queue
// takes posts while its thread works; a socket whose program died refuses them.

namespace {

constexpr char kQuitTag[] = "quit ";
constexpr size_t kListenBacklog = 16;
constexpr size_t kMaxPendingConnections = 32;

// The start of every socket name for `title`: enough of its digest that two titles never meet.
std::string NamePrefix(const QString& title) {
    const QByteArray digest =
        QCryptographicHash::hash(title.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return ("w" + digest + "-").toStdString();
}

// What a quit request for `title` carries on the wire; the receiver compares it whole, so even
// a digest collision could not end the wrong program.
std::string QuitRequest(const QString& title) {
    return kQuitTag + title.toUtf8().toStdString() + "\n";
}

// The folder where this user's titles are published: below XDG_RUNTIME_DIR when the session has
// one, else a folder of our own in /tmp. Either must be a real folder owned by us that nobody
// else may enter, or we publish and look up nothing there.
std::string FolderPath() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/sumstone-windows";
    return "/tmp/sumstone-windows-" + std::to_string(geteuid());
}

// Opens the private folder, creating it when `create` is set. Returns an invalid descriptor when
// it is missing or not private.
TFd OpenPrivateFolder(bool create) {
    const std::string path = FolderPath();
    if (create && ::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return TFd();
    TFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.Valid()) return TFd();
    struct stat info {};
    if (::fstat(folder.Get(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 077) != 0)
        return TFd();
    return folder;
}

// The socket address of `name` in the folder open as `folderFd`. Where the folder's path is too
// long for a socket address, the folder is reached through the process's own descriptor link.
std::optional<sockaddr_un> AddressOf(int folderFd, const std::string& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = FolderPath() + "/" + name;
    if (path.size() >= sizeof(address.sun_path))
        path = "/proc/self/fd/" + std::to_string(folderFd) + "/" + name;
    if (path.size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// The names in the folder that publish `title`, in the folder's order.
std::vector<std::string> NamesFor(int folderFd, const QString& title) {
    std::vector<std::string> names;
    const int listing = ::dup(folderFd);
    if (listing < 0) return names;
    ::fcntl(listing, F_SETFD, FD_CLOEXEC);
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return names;
    }
    ::rewinddir(dir);
    const std::string prefix = NamePrefix(title);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

enum class TReach { Connected, Busy, Absent };

// Connects to the socket `name`; a socket left by a dead program is removed on the way.
TReach Reach(int folderFd, const std::string& name, TFd& connection) {
    struct stat before {};
    if (::fstatat(folderFd, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISSOCK(before.st_mode) || before.st_uid != geteuid())
        return TReach::Absent;
    const std::optional<sockaddr_un> address = AddressOf(folderFd, name);
    if (!address) return TReach::Absent;
    connection = TFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!connection.Valid()) return TReach::Absent;
    if (::connect(connection.Get(), reinterpret_cast<const sockaddr*>(&*address),
                  sizeof(*address)) == 0)
        return TReach::Connected;
    // A full backlog still shows a live program that is busy elsewhere.
    if (errno == EAGAIN) return TReach::Busy;
    if (errno == ECONNREFUSED) {
        // Nobody listens: the publisher died without withdrawing. Remove that very socket only,
        // not one that a new publisher may have put under the same name meanwhile.
        struct stat now {};
        if (::fstatat(folderFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            now.st_ino == before.st_ino && now.st_dev == before.st_dev)
            ::unlinkat(folderFd, name.c_str(), 0);
    }
    return TReach::Absent;
}

bool SendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

std::atomic<unsigned> NextSequence{0};

}  // namespace

struct TPublishedTitle::TImpl {
    // One accepted connection whose request is still coming in.
    struct TPending {
        QSocketNotifier* Notifier = nullptr;
        bool SameUser = false;
        std::string Received;
    };

    std::string Request;
    TFd Folder;
    std::string Name;
    TFd Listener;
    QObject Host;  // parent of every notifier, so that they all go with the publication
    std::map<int, TPending> Pending;

    bool Publish(const QString& title);
    void ListenerActivated();
    void ConnectionActivated(int fd);
    void Drop(int fd);
};

bool TPublishedTitle::TImpl::Publish(const QString& title) {
    Request = QuitRequest(title);
    Folder = OpenPrivateFolder(true);
    if (!Folder.Valid()) return false;
    const std::string stem = NamePrefix(title) + std::to_string(::getpid()) + "-" +
                             std::to_string(NextSequence.fetch_add(1));
    // The socket is bound under a hidden name and renamed only once it listens: a lookup in
    // between would otherwise meet a socket that refuses, and remove it as a dead one.
    const std::string hidden = "." + stem;
    const std::optional<sockaddr_un> address = AddressOf(Folder.Get(), hidden);
    if (!address) return false;
    Listener = TFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!Listener.Valid()) return false;
    ::unlinkat(Folder.Get(), hidden.c_str(), 0);
    if (::bind(Listener.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0)
        return false;
    if (::listen(Listener.Get(), kListenBacklog) != 0 ||
        ::renameat(Folder.Get(), hidden.c_str(), Folder.Get(), stem.c_str()) != 0) {
        ::unlinkat(Folder.Get(), hidden.c_str(), 0);
        return false;
    }
    Name = stem;
    auto* notifier = new QSocketNotifier(Listener.Get(), QSocketNotifier::Read, &Host);
    QObject::connect(notifier, &QSocketNotifier::activated, &Host, [this] { ListenerActivated(); });
    return true;
}

void TPublishedTitle::TImpl::ListenerActivated() {
    for (;;) {
        TFd connection(::accept4(Listener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!connection.Valid()) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        if (Pending.size() >= kMaxPendingConnections) continue;
        // Another user could only get here through a folder opened up by hand. Its request is
        // taken in like any other, so that the sender learns nothing, but never honoured.
        ucred peer{};
        socklen_t size = sizeof(peer);
        const bool sameUser =
            ::getsockopt(connection.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
            peer.uid == geteuid();
        const int fd = connection.Release();
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &Host);
        QObject::connect(notifier, &QSocketNotifier::activated, &Host,
                         [this, fd] { ConnectionActivated(fd); });
        Pending[fd] = TPending{notifier, sameUser, {}};
    }
}

void TPublishedTitle::TImpl::ConnectionActivated(int fd) {
    const auto found = Pending.find(fd);
    if (found == Pending.end()) return;
    const bool sameUser = found->second.SameUser;
    std::string& received = found->second.Received;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;  // more to come
        if (n > 0) {
            received.append(buffer, static_cast<size_t>(n));
            // A request longer than ours cannot be ours; stop reading it.
            if (received.size() < Request.size()) continue;
        }
        break;
    }
    const bool quit = sameUser && received == Request;
    Drop(fd);
    if (quit) RequestQuit();
}

void TPublishedTitle::TImpl::Drop(int fd) {
    const auto found = Pending.find(fd);
    if (found == Pending.end()) return;
    // Called from the notifier's own signal: it may not be deleted on the spot.
    found->second.Notifier->setEnabled(false);
    found->second.Notifier->deleteLater();
    ::close(fd);
    Pending.erase(found);
}

TPublishedTitle::TPublishedTitle(const QString& title) : FImpl(std::make_unique<TImpl>()) {
    if (!FImpl->Publish(title)) {
        FImpl->Listener.Reset();
        FImpl->Name.clear();
    }
}

TPublishedTitle::~TPublishedTitle() {
    for (auto& [fd, pending] : FImpl->Pending) {
        pending.Notifier->setEnabled(false);
        ::close(fd);
    }
    FImpl->Pending.clear();
    if (!FImpl->Name.empty()) ::unlinkat(FImpl->Folder.Get(), FImpl->Name.c_str(), 0);
}

bool TPublishedTitle::Published() const { return !FImpl->Name.empty(); }

bool FindTopWindow(const QString& title) {
    const TFd folder = OpenPrivateFolder(false);
    if (!folder.Valid()) return false;
    for (const std::string& name : NamesFor(folder.Get(), title)) {
        TFd connection;
        if (Reach(folder.Get(), name, connection) != TReach::Absent) return true;
    }
    return false;
}

bool PostQuit(const QString& title) {
    const TFd folder = OpenPrivateFolder(false);
    if (!folder.Valid()) return false;
    const std::string request = QuitRequest(title);
    for (const std::string& name : NamesFor(folder.Get(), title)) {
        TFd connection;
        if (Reach(folder.Get(), name, connection) == TReach::Connected &&
            SendAll(connection.Get(), request))
            return true;
    }
    return false;
}
