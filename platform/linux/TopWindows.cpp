#include "platform/TopWindows.h"

#include "platform/HandOverWire.h"
#include "platform/PrivateFolder.h"
#include "platform/linux/OpenPrivateFolder.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

// Each published title is a listening Unix socket in a folder that only this user can enter. The
// socket's name carries a digest of the title, the publishing process and a sequence number, so
// several processes (and several windows of one process) may publish the same title side by side.
// A live socket accepts connections even while its program is busy, as a window's message queue
// takes posts while its thread works; a socket whose program died refuses them. A connection
// carries one request, as platform/HandOverWire.h writes and judges it. A watcher thread waits
// for the listener and its connections to be ready and tells the publisher, whose own thread
// then takes the requests in: it alone accepts, reads and answers.

namespace {

constexpr size_t ListenBacklog = 16;
constexpr size_t MaxPendingConnections = 32;
// How many bytes of the title's SHA-256 digest a socket name carries: 128 bits, so that two
// titles never meet, in a name short enough for a socket address.
constexpr unsigned NameDigestBytes = 16;

// The start of every socket name for `title`: "w", the first bytes of its SHA-256 digest in
// lower-case hexadecimal, "-". Programs of every release name the same title alike.
std::string NamePrefix(const std::string& title) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    std::string prefix = "w";
    if (EVP_Digest(title.data(), title.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        size = 0;  // cannot happen for a built-in digest; every title then shares one prefix
    static const char hex[] = "0123456789abcdef";
    for (unsigned i = 0; i < std::min(size, NameDigestBytes); ++i) {
        prefix += hex[digest[i] >> 4];
        prefix += hex[digest[i] & 0x0F];
    }
    return prefix + "-";
}

// This user's private folder, open, and its path. Invalid when there is none: then nothing is
// published or found.
struct TFolder {
    std::string Path;
    TFd Fd;
};

TFolder OpenFolder() {
    TFolder folder{PrivateFolder(), TFd()};
    if (!folder.Path.empty()) folder.Fd = OpenPrivateFolder(folder.Path);
    return folder;
}

// The socket address of `name` in `folder`. Where the folder's path is too long for a socket
// address, the folder is reached through the process's own descriptor link.
std::optional<sockaddr_un> AddressOf(const TFolder& folder, const std::string& name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = folder.Path + "/" + name;
    if (path.size() >= sizeof(address.sun_path))
        path = "/proc/self/fd/" + std::to_string(folder.Fd.Get()) + "/" + name;
    if (path.size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// The names in the folder that publish `title`, in the folder's order.
std::vector<std::string> NamesFor(const TFolder& folder, const std::string& title) {
    std::vector<std::string> names = FolderNames(folder.Fd);
    const std::string prefix = NamePrefix(title);
    std::erase_if(names, [&](const std::string& name) { return !name.starts_with(prefix); });
    return names;
}

enum class TReach { Connected, Busy, Absent };

// Connects to the socket `name`; a socket left by a dead program is removed on the way.
TReach Reach(const TFolder& folder, const std::string& name, TFd& connection) {
    const int folderFd = folder.Fd.Get();
    struct stat before {};
    if (::fstatat(folderFd, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISSOCK(before.st_mode) || before.st_uid != geteuid())
        return TReach::Absent;
    const std::optional<sockaddr_un> address = AddressOf(folder, name);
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
        const ssize_t n = RetryInterrupted([&] {
            return ::send(fd, bytes.data() + sent, bytes.size() - sent,
                          MSG_NOSIGNAL | MSG_DONTWAIT);
        });
        if (n < 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

std::atomic<unsigned> NextSequence{0};

}  // namespace

struct TTitleListener::TImpl {
    // One accepted connection whose request is still coming in.
    struct TPending {
        TFd Connection;
        bool SameUser = false;
        std::string Received;
        unsigned long long Order = 0;  // when it was accepted, to find the longest waiting
    };

    std::string Title;
    bool TakesFiles = false;
    TFolder Folder;
    std::string Name;
    TFd Listener;
    TFd Ready;  // an epoll set of the listener and every pending connection
    std::map<int, TPending> Pending;
    unsigned long long Accepted = 0;

    TTitleListener::TReady Tell;
    TFd Stop;  // an eventfd that ends the watcher
    std::thread Watcher;
    std::mutex Lock;
    std::condition_variable Taken;  // TakeRequests was called, or the listener ends
    unsigned long long Takes = 0;
    bool Ending = false;

    bool Publish(const std::string& title);
    bool StartWatcher();
    void Watch();
    void AcceptAll(TTitleRequests& requests);
    void Receive(int fd, TTitleRequests& requests);
    void SettleLongestWaiting(TTitleRequests& requests);
    void Drop(int fd);
};

bool TTitleListener::TImpl::Publish(const std::string& title) {
    Title = title;
    Folder = OpenFolder();
    if (!Folder.Fd.Valid()) return false;
    const int folderFd = Folder.Fd.Get();
    const std::string stem = NamePrefix(title) + std::to_string(::getpid()) + "-" +
                             std::to_string(NextSequence.fetch_add(1));
    // The socket is bound under a hidden name and renamed only once it listens: a lookup in
    // between would otherwise meet a socket that refuses, and remove it as a dead one.
    const std::string hidden = "." + stem;
    const std::optional<sockaddr_un> address = AddressOf(Folder, hidden);
    if (!address) return false;
    Ready = TFd(::epoll_create1(EPOLL_CLOEXEC));
    Listener = TFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!Ready.Valid() || !Listener.Valid()) return false;
    epoll_event watch{};
    watch.events = EPOLLIN;
    watch.data.fd = Listener.Get();
    if (::epoll_ctl(Ready.Get(), EPOLL_CTL_ADD, Listener.Get(), &watch) != 0) return false;
    ::unlinkat(folderFd, hidden.c_str(), 0);
    if (::bind(Listener.Get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0)
        return false;
    if (::listen(Listener.Get(), ListenBacklog) != 0 ||
        ::renameat(folderFd, hidden.c_str(), folderFd, stem.c_str()) != 0) {
        ::unlinkat(folderFd, hidden.c_str(), 0);
        return false;
    }
    Name = stem;
    return true;
}

bool TTitleListener::TImpl::StartWatcher() {
    if (!Tell) return true;
    Stop = TFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!Stop.Valid()) return false;
    try {
        Watcher = std::thread([this] { Watch(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

// The epoll set stays ready until the publisher has taken in what made it so: once told, the
// watcher waits for that before it looks again.
void TTitleListener::TImpl::Watch() {
    for (;;) {
        unsigned long long seen = 0;
        {
            std::lock_guard<std::mutex> hold(Lock);
            if (Ending) return;
            seen = Takes;
        }
        pollfd watch[2] = {{Ready.Get(), POLLIN, 0}, {Stop.Get(), POLLIN, 0}};
        if (RetryInterrupted([&] { return ::poll(watch, 2, -1); }) < 0) return;
        if (watch[1].revents != 0) return;
        if (watch[0].revents == 0) continue;
        Tell();
        std::unique_lock<std::mutex> hold(Lock);
        Taken.wait(hold, [&] { return Takes != seen || Ending; });
    }
}

void TTitleListener::TImpl::AcceptAll(TTitleRequests& requests) {
    for (;;) {
        TFd connection(RetryInterrupted([&] {
            return ::accept4(Listener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        }));
        if (!connection.Valid()) {
            if (errno == ECONNABORTED) continue;  // gone before we took it; take the next
            return;
        }
        if (Pending.size() >= MaxPendingConnections) SettleLongestWaiting(requests);
        // Another user could only get here through a folder opened up by hand. Its request is
        // taken in like any other, but never honoured.
        ucred peer{};
        socklen_t size = sizeof(peer);
        const bool sameUser =
            ::getsockopt(connection.Get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
            peer.uid == geteuid();
        const int fd = connection.Get();
        epoll_event watch{};
        watch.events = EPOLLIN;
        watch.data.fd = fd;
        if (::epoll_ctl(Ready.Get(), EPOLL_CTL_ADD, fd, &watch) != 0) continue;  // closed unread
        Pending[fd] = TPending{std::move(connection), sameUser, {}, Accepted++};
    }
}

void TTitleListener::TImpl::Receive(int fd, TTitleRequests& requests) {
    const auto found = Pending.find(fd);
    if (found == Pending.end()) return;
    TPending& pending = found->second;
    char buffer[4096];
    TJudgedRequest judged;
    for (;;) {
        const ssize_t n =
            RetryInterrupted([&] { return ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT); });
        if (n < 0 && errno == EAGAIN) return;  // more to come
        const bool ended = n <= 0;             // the sender is done, or the connection failed
        if (n > 0) pending.Received.append(buffer, static_cast<size_t>(n));
        judged = JudgeRequest(pending.Received, ended, Title);
        if (judged.Verdict != TJudgedRequest::TVerdict::Wait) break;
    }
    using TVerdict = TJudgedRequest::TVerdict;
    if (pending.SameUser && judged.Verdict == TVerdict::Quit) requests.Quit = true;
    if (pending.SameUser && judged.Verdict == TVerdict::Raise) requests.Raise = true;
    // Files count as taken only when their sender hears so: one that gave up waiting has
    // closed its end and told its user, so its files are dropped, never hashed behind its back.
    // The answer fits the connection's empty buffer.
    if (pending.SameUser && judged.Verdict == TVerdict::Files && TakesFiles &&
        RetryInterrupted([&] {
            return ::send(fd, FilesTakenAnswer, std::strlen(FilesTakenAnswer),
                          MSG_NOSIGNAL | MSG_DONTWAIT);
        }) == static_cast<ssize_t>(std::strlen(FilesTakenAnswer)))
        requests.FileLists.push_back(std::move(judged.Paths));
    Drop(fd);
}

// The table of connections is bounded, but a request is never dropped for want of room: the
// connection that has waited longest is settled to make it. Shut for reading, it can add nothing
// more (a later send fails, so its sender cannot take it for delivered), and what it did send is
// judged as if it had all come in: a whole request is honoured, anything else refused.
void TTitleListener::TImpl::SettleLongestWaiting(TTitleRequests& requests) {
    const auto longest = std::min_element(
        Pending.begin(), Pending.end(),
        [](const auto& a, const auto& b) { return a.second.Order < b.second.Order; });
    if (longest == Pending.end()) return;
    const int fd = longest->first;
    ::shutdown(fd, SHUT_RD);
    Receive(fd, requests);
    Drop(fd);  // gone also where the read stopped short of an end
}

void TTitleListener::TImpl::Drop(int fd) {
    // Closing the last descriptor of a connection takes it out of the epoll set as well.
    Pending.erase(fd);
}

TTitleListener::TTitleListener(const std::string& title, bool takesFiles, TReady ready)
    : FImpl(std::make_unique<TImpl>()) {
    FImpl->TakesFiles = takesFiles;
    FImpl->Tell = std::move(ready);
    if (!FImpl->Publish(title) || !FImpl->StartWatcher()) {
        if (!FImpl->Name.empty()) ::unlinkat(FImpl->Folder.Fd.Get(), FImpl->Name.c_str(), 0);
        FImpl->Listener.Reset();
        FImpl->Ready.Reset();
        FImpl->Name.clear();
    }
}

TTitleListener::~TTitleListener() {
    if (FImpl->Watcher.joinable()) {
        {
            std::lock_guard<std::mutex> hold(FImpl->Lock);
            FImpl->Ending = true;
        }
        FImpl->Taken.notify_all();
        const uint64_t one = 1;
        // An eventfd's count never overflows from one write: the write cannot fail.
        [[maybe_unused]] const ssize_t written = ::write(FImpl->Stop.Get(), &one, sizeof one);
        FImpl->Watcher.join();
    }
    FImpl->Pending.clear();
    if (!FImpl->Name.empty()) ::unlinkat(FImpl->Folder.Fd.Get(), FImpl->Name.c_str(), 0);
}

bool TTitleListener::Published() const { return !FImpl->Name.empty(); }

TTitleRequests TTitleListener::TakeRequests() {
    TTitleRequests requests;
    if (!Published()) return requests;
    // Told once the events below are taken: whatever comes after them makes the set ready again.
    struct TTold {
        TImpl& Impl;
        ~TTold() {
            {
                std::lock_guard<std::mutex> hold(Impl.Lock);
                ++Impl.Takes;
            }
            Impl.Taken.notify_all();
        }
    } told{*FImpl};
    constexpr int Batch = 16;  // events taken per call to the system; more come in the next
    for (;;) {
        epoll_event events[Batch];
        const int count =
            RetryInterrupted([&] { return ::epoll_wait(FImpl->Ready.Get(), events, Batch, 0); });
        if (count <= 0) return requests;
        for (int i = 0; i < count; ++i) {
            const int fd = events[i].data.fd;
            if (fd == FImpl->Listener.Get())
                FImpl->AcceptAll(requests);
            else
                FImpl->Receive(fd, requests);
        }
        if (count < Batch) return requests;
    }
}

bool FindTopWindow(const std::string& title) {
    const TFolder folder = OpenFolder();
    if (!folder.Fd.Valid()) return false;
    for (const std::string& name : NamesFor(folder, title)) {
        TFd connection;
        if (Reach(folder, name, connection) != TReach::Absent) return true;
    }
    return false;
}

namespace {

// Delivers `request` to one live program of this user that publishes `title`.
bool PostRequest(const std::string& title, const std::string& request) {
    const TFolder folder = OpenFolder();
    if (!folder.Fd.Valid()) return false;
    for (const std::string& name : NamesFor(folder, title)) {
        TFd connection;
        if (Reach(folder, name, connection) == TReach::Connected &&
            SendAll(connection.Get(), request))
            return true;
    }
    return false;
}

}  // namespace

bool PostQuit(const std::string& title) { return PostRequest(title, QuitRequest(title)); }

bool PostRaise(const std::string& title) { return PostRequest(title, RaiseRequest(title)); }

namespace {

using TClock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, never below 0.
int MsLeft(TClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

// Waits until `fd` is ready for `events` or `deadline` passes. Returns false on the deadline or
// a failure.
bool WaitReady(int fd, short events, TClock::time_point deadline) {
    pollfd watch{fd, events, 0};
    return RetryInterrupted([&] { return ::poll(&watch, 1, MsLeft(deadline)); }) > 0;
}

// Sends all of `bytes` on the non-blocking `fd`, waiting for room while the receiver reads, at
// most until `deadline`.
bool SendAllBy(int fd, const std::string& bytes, TClock::time_point deadline) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = RetryInterrupted(
            [&] { return ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL); });
        if (n >= 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (errno != EAGAIN || !WaitReady(fd, POLLOUT, deadline)) return false;
    }
    return true;
}

// Reads the program's answer until it closes the connection or `deadline` passes; true when the
// answer says the files were taken in.
bool FilesWereTaken(int fd, TClock::time_point deadline) {
    std::string answer;
    char buffer[16];
    while (answer.size() <= std::strlen(FilesTakenAnswer)) {
        if (!WaitReady(fd, POLLIN, deadline)) return false;
        const ssize_t n =
            RetryInterrupted([&] { return ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT); });
        if (n < 0 && errno == EAGAIN) continue;
        if (n <= 0) break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    return answer == FilesTakenAnswer;
}

}  // namespace

bool PostFiles(const std::string& title, const std::vector<std::string>& paths) {
    const std::optional<std::string> request = FilesRequest(title, paths);
    if (!request) return false;
    const TClock::time_point deadline =
        TClock::now() + std::chrono::milliseconds(FilesAnswerTimeoutMs);

    const TFolder folder = OpenFolder();
    if (!folder.Fd.Valid()) return false;
    for (const std::string& name : NamesFor(folder, title)) {
        TFd connection;
        if (Reach(folder, name, connection) != TReach::Connected) continue;
        if (!SendAllBy(connection.Get(), *request, deadline)) {
            if (MsLeft(deadline) == 0) return false;
            continue;
        }
        ::shutdown(connection.Get(), SHUT_WR);
        if (FilesWereTaken(connection.Get(), deadline)) return true;
        // A publisher that takes no files closes without an answer; another may take them. One
        // that stays silent until the deadline may still take them later: none is tried then.
        if (MsLeft(deadline) == 0) return false;
    }
    return false;
}
