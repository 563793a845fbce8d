// What the updater's window and run tests set up around a window: a login session of their own and
// an update host that refuses every connection.
#pragma once

#include "support/LoopbackSockets.h"
#include "support/PrivateSession.h"

#include <string>

// A port of 127.0.0.1 that is bound but never listens: every connection to it is refused at once,
// and no other program can take it while the object lives.
class TRefusedPort {
  public:
    TRefusedPort() : FSocket(NewTcpSocket()), FPort(BindToLoopback(FSocket)) {}
    ~TRefusedPort() { CloseSocket(FSocket); }
    TRefusedPort(const TRefusedPort&) = delete;
    TRefusedPort& operator=(const TRefusedPort&) = delete;

    bool Valid() const { return FPort != 0; }
    // "127.0.0.1:<port>", as the update-host setting names a host.
    std::string Host() const { return "127.0.0.1:" + std::to_string(FPort); }

  private:
    TSocket FSocket;
    int FPort;
};
