// The tests' loopback sockets over Linux's descriptors.
#include "support/LoopbackSockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

int Fd(TSocket socket) { return static_cast<int>(socket); }

}  // namespace

bool SocketsReady() { return true; }

void CloseSocket(TSocket socket) {
    if (socket != NoSocket) ::close(Fd(socket));
}

// Entry i of the poll list stands for sockets[i], so readable[i] answers for that socket. Returns
// poll's own result: the number of sockets with an event, 0 on a timeout, negative on failure. In
// the last two cases every flag is set to false.
int WaitReadable(const TSocket* sockets, bool* readable, size_t count, int timeoutMs) {
    std::vector<pollfd> waits(count);
    for (size_t i = 0; i < count; ++i) waits[i] = {Fd(sockets[i]), POLLIN, 0};
    int ready;
    // A signal can interrupt the wait with EINTR, which is no failure, so it is made again.
    while ((ready = ::poll(waits.data(), count, timeoutMs)) < 0 && errno == EINTR) {
    }
    // A hang-up or an error counts as readable too, since a read then returns at once and reports
    // it.
    for (size_t i = 0; i < count; ++i) readable[i] = ready > 0 && waits[i].revents != 0;
    return ready;
}

TSocket NewTcpSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

// The port stays 0 in the address, so the kernel picks a free one and getsockname reads it back.
// Returns it in host byte order, or 0 on failure.
int BindToLoopback(TSocket socket) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (socket == NoSocket ||
        ::bind(Fd(socket), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(Fd(socket), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 0;
    return ntohs(address.sin_port);
}

bool ListenOn(TSocket socket, int backlog) { return ::listen(Fd(socket), backlog) == 0; }

TSocket AcceptConnection(TSocket listener) {
    return ::accept4(Fd(listener), nullptr, nullptr, SOCK_CLOEXEC);
}

long SendSome(TSocket socket, const char* bytes, size_t size) {
    long sent;
    // Without MSG_NOSIGNAL, sending to a peer that has closed would raise SIGPIPE instead of
    // failing with EPIPE.
    while ((sent = ::send(Fd(socket), bytes, size, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return sent;
}

long ReceiveSome(TSocket socket, char* bytes, size_t size) {
    long got;
    while ((got = ::recv(Fd(socket), bytes, size, 0)) < 0 && errno == EINTR) {
    }
    return got;
}

void LimitWaits(TSocket socket, int timeoutMs) {
    // 1500 ms becomes 1 s and 500000 µs.
    const timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    ::setsockopt(Fd(socket), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    ::setsockopt(Fd(socket), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
}

void QuietBrokenPipesInThisThread() {
    // Blocked here, the signal goes with the thread.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

TWakePair::TWakePair() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
        FWake = ends[0];
        FWatch = ends[1];
    }
}
