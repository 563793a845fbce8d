// TCP sockets on 127.0.0.1 for the tests' servers, over either system's socket interface
// (linux/LoopbackSockets.cpp, win/LoopbackSockets.cpp): the few calls that differ between them,
// a wait for the sockets that are readable, and a wake-up pair that ends such a wait.
#pragma once

#include <cstddef>
#include <cstdint>

// A socket as either system gives it (a descriptor, a SOCKET), NoSocket where there is none.
using TSocket = std::intptr_t;
inline constexpr TSocket NoSocket = -1;

// Makes the system's sockets usable in this process; true when they are. Cheap after the first
// call.
bool SocketsReady();

void CloseSocket(TSocket socket);

// Waits until one of `sockets` is readable, has been closed by its peer or failed, at most
// `timeoutMs` (below 0: as long as it takes), and sets `readable[i]` for each such one. The
// count of those, or below 0 when the wait failed. A wait cut short by a signal is taken up
// again, as no caller wants to see it.
int WaitReadable(const TSocket* sockets, bool* readable, size_t count, int timeoutMs);

// A TCP socket that no program this one starts inherits.
TSocket NewTcpSocket();

// Binds `socket` to a port of 127.0.0.1 that the system picks and returns that port; 0 when it
// cannot.
int BindToLoopback(TSocket socket);

// Lets `socket` take up to `backlog` connections; false when it cannot.
bool ListenOn(TSocket socket, int backlog);

// The next connection to `listener`, which no program this one starts inherits either; NoSocket
// when there is none.
TSocket AcceptConnection(TSocket listener);

// Sends what it can of `bytes`; the count sent, or below 0 when the peer has gone. A peer that
// left never raises a signal here.
long SendSome(TSocket socket, const char* bytes, size_t size);

// Receives at most `size` bytes; 0 or less once the peer has gone.
long ReceiveSome(TSocket socket, char* bytes, size_t size);

// Lets sends and receives on `socket` wait at most `timeoutMs` each.
void LimitWaits(TSocket socket, int timeoutMs);

// Keeps a peer that leaves while this thread writes to it (through a library of its own, as TLS
// does) from ending the process: the write fails instead.
void QuietBrokenPipesInThisThread();

// Two connected sockets: once a byte is sent on Wake, Watch stays readable for every wait, in
// any thread, until both go. Valid() says whether the system gave them.
class TWakePair {
  public:
    TWakePair();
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
