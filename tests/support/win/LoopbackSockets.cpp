// The tests' loopback sockets over Winsock.
#include "support/LoopbackSockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <vector>

namespace {

SOCKET Handle(TSocket socket) { return static_cast<SOCKET>(socket); }

}  // namespace

bool SocketsReady() {
    // The static's initialiser runs WSAStartup once, even with several threads calling, and later
    // calls return that first result.
    static const bool ready = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

void CloseSocket(TSocket socket) {
    if (socket != NoSocket) ::closesocket(Handle(socket));
}

int WaitReadable(const TSocket* sockets, bool* readable, size_t count, int timeoutMs) {
    std::vector<WSAPOLLFD> waits(count);
    for (size_t i = 0; i < count; ++i) waits[i] = {Handle(sockets[i]), POLLIN, 0};
    const int ready = ::WSAPoll(waits.data(), static_cast<ULONG>(count), timeoutMs);
    // An error or a hang-up sets revents as well, so such a socket is also reported readable; on a
    // timeout or a failed poll every flag is false.
    for (size_t i = 0; i < count; ++i) readable[i] = ready > 0 && waits[i].revents != 0;
    return ready;
}

TSocket NewTcpSocket() {
    // Winsock must be started before a socket is made, so this is where it happens for the sockets
    // created here.
    if (!SocketsReady()) return NoSocket;
    const SOCKET socket =
        ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    return socket == INVALID_SOCKET ? NoSocket : static_cast<TSocket>(socket);
}

// Binding to port 0 lets Windows pick a free port, which getsockname then writes back into the
// address. Returns 0 on failure.
int BindToLoopback(TSocket socket) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof(address);
    if (socket == NoSocket ||
        ::bind(Handle(socket), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(Handle(socket), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 0;
    return ntohs(address.sin_port);
}

bool ListenOn(TSocket socket, int backlog) { return ::listen(Handle(socket), backlog) == 0; }

TSocket AcceptConnection(TSocket listener) {
    // Not inherited either: a socket made with no inheritance passes that on.
    const SOCKET connection = ::accept(Handle(listener), nullptr, nullptr);
    return connection == INVALID_SOCKET ? NoSocket : static_cast<TSocket>(connection);
}

long SendSome(TSocket socket, const char* bytes, size_t size) {
    // Winsock takes the length as an int and returns -1 on failure, so a negative result means
    // failure here as well.
    return ::send(Handle(socket), bytes, static_cast<int>(size), 0);
}

long ReceiveSome(TSocket socket, char* bytes, size_t size) {
    return ::recv(Handle(socket), bytes, static_cast<int>(size), 0);
}

void LimitWaits(TSocket socket, int timeoutMs) {
    // Winsock reads these timeouts as a DWORD of milliseconds, not as a timeval.
    const DWORD limit = static_cast<DWORD>(timeoutMs);
    ::setsockopt(Handle(socket), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit),
                 sizeof(limit));
    ::setsockopt(Handle(socket), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit),
                 sizeof(limit));
}

// Windows raises no signal for a peer that left.
void QuietBrokenPipesInThisThread() {}

TWakePair::TWakePair() {
    // No socketpair here: a one-off listener on 127.0.0.1 joins the two ends.
    const TSocket listener = NewTcpSocket();
    // If no listener could be made, this gives 0 and the block below is skipped.
    const int port = BindToLoopback(listener);
    if (port != 0 && ListenOn(listener, 1)) {
        FWake = NewTcpSocket();
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<u_short>(port));
        // The connection completes in the listener's backlog before anything accepts it, so one
        // thread can make both ends in turn without blocking itself.
        if (FWake != NoSocket &&
            ::connect(Handle(FWake), reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
            FWatch = AcceptConnection(listener);
    }
    // The listener served only to join the ends; an accepted connection lives on without it.
    CloseSocket(listener);
}
