// What the updater's window and run tests set up around a window: a login session of their own and
// an update host that refuses every connection.
#pragma once

#include "support/PrivateSession.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <string>

// A port of 127.0.0.1 that is bound but never listens: every connection to it is refused at once,
// and no other program can take it while the object lives.
class TRefusedPort {
  public:
    TRefusedPort() {
        FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (FSocket < 0 || ::bind(FSocket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        FPort = ntohs(address.sin_port);
    }
    ~TRefusedPort() {
        if (FSocket >= 0) ::close(FSocket);
    }
    TRefusedPort(const TRefusedPort&) = delete;
    TRefusedPort& operator=(const TRefusedPort&) = delete;

    bool Valid() const { return FPort != 0; }
    // "127.0.0.1:<port>", as the update-host setting names a host.
    std::string Host() const { return "127.0.0.1:" + std::to_string(FPort); }

  private:
    int FSocket = -1;
    int FPort = 0;
};
