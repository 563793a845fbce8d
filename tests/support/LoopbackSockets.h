// TCP sockets on 127.0.0.1 for the tests' servers, over either system's socket interface: the
// few calls that differ between them, and a wake-up pair that makes a waiting poll return.
#pragma once

#ifdef _WIN32
// The tests that include this use std::min and std::max.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#endif

#include <cstddef>

#ifdef _WIN32
using TSocket = SOCKET;
inline constexpr TSocket NoSocket = INVALID_SOCKET;
using TPollEntry = WSAPOLLFD;
using TSocketLength = int;
#else
using TSocket = int;
inline constexpr TSocket NoSocket = -1;
using TPollEntry = pollfd;
using TSocketLength = socklen_t;
#endif

// Makes the system's sockets usable in this process; true when they are. Cheap after the first
// call.
inline bool SocketsReady() {
#ifdef _WIN32
    static const bool ready = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
#else
    return true;
#endif
}

inline void CloseSocket(TSocket socket) {
    if (socket == NoSocket) return;
#ifdef _WIN32
    ::closesocket(socket);
#else
    ::close(socket);
#endif
}

// poll() over sockets; a wait cut short by a signal is taken up again, as no caller wants to
// see it.
inline int PollSockets(TPollEntry* entries, size_t count, int timeoutMs) {
#ifdef _WIN32
    return ::WSAPoll(entries, static_cast<ULONG>(count), timeoutMs);
#else
    int ready;
    while ((ready = ::poll(entries, count, timeoutMs)) < 0 && errno == EINTR) {
    }
    return ready;
#endif
}

// A TCP socket that no program this one starts inherits.
inline TSocket NewTcpSocket() {
    if (!SocketsReady()) return NoSocket;
#ifdef _WIN32
    return ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
#else
    return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
}

// Binds `socket` to a port of 127.0.0.1 that the system picks and returns that port; 0 when it
// cannot.
inline int BindToLoopback(TSocket socket) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    TSocketLength size = sizeof(address);
    if (socket == NoSocket ||
        ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return 0;
    return ntohs(address.sin_port);
}

// Sends what it can of `bytes`; the count sent, or below 0 when the peer has gone. A peer that
// left never raises a signal here.
inline long SendSome(TSocket socket, const char* bytes, size_t size) {
#ifdef _WIN32
    return ::send(socket, bytes, static_cast<int>(size), 0);
#else
    long sent;
    while ((sent = ::send(socket, bytes, size, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    return sent;
#endif
}

// Receives at most `size` bytes; 0 or less once the peer has gone.
inline long ReceiveSome(TSocket socket, char* bytes, size_t size) {
#ifdef _WIN32
    return ::recv(socket, bytes, static_cast<int>(size), 0);
#else
    long got;
    while ((got = ::recv(socket, bytes, size, 0)) < 0 && errno == EINTR) {
    }
    return got;
#endif
}

// Lets sends and receives on `socket` wait at most `timeoutMs` each.
inline void LimitWaits(TSocket socket, int timeoutMs) {
#ifdef _WIN32
    const DWORD limit = static_cast<DWORD>(timeoutMs);
#else
    const timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
#endif
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit),
                 sizeof(limit));
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit),
                 sizeof(limit));
}

// Two connected sockets: once a byte is sent on Wake, Watch stays readable for every poll, in
// any thread, until both go. Valid() says whether the system gave them.
class TWakePair {
  public:
    TWakePair() {
#ifdef _WIN32
        // No socketpair here: a one-off listener on 127.0.0.1 joins the two ends.
        const TSocket listener = NewTcpSocket();
        const int port = BindToLoopback(listener);
        if (port != 0 && ::listen(listener, 1) == 0) {
            FWake = NewTcpSocket();
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<u_short>(port));
            if (FWake != NoSocket &&
                ::connect(FWake, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
                FWatch = ::accept(listener, nullptr, nullptr);
        }
        CloseSocket(listener);
#else
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0) {
            FWake = ends[0];
            FWatch = ends[1];
        }
#endif
    }
    ~TWakePair() {
        CloseSocket(FWake);
        CloseSocket(FWatch);
    }
    TWakePair(const TWakePair&) = delete;
    TWakePair& operator=(const TWakePair&) = delete;

    bool Valid() const { return FWake != NoSocket && FWatch != NoSocket; }
    void Wake() { SendSome(FWake, "w", 1); }
    TSocket Watch() const { return FWatch; }

  private:
    TSocket FWake = NoSocket;
    TSocket FWatch = NoSocket;
};
