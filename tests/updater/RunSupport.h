// What the updater's window and run tests set up around a window: a login session of their own and
// an update host that refuses every connection.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

// A private $XDG_RUNTIME_DIR for the life of the object, so that published titles (the running
// Sumstone that a run asks to quit) never meet a developer's own or those of a parallel test.
// Programs that the test starts inherit it.
class TPrivateSession {
  public:
    TPrivateSession() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "updater-session-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        FFolder = pattern;
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) FOld = old;
        ::setenv("XDG_RUNTIME_DIR", FFolder.c_str(), 1);
    }
    ~TPrivateSession() {
        if (FFolder.empty()) return;
        if (FOld)
            ::setenv("XDG_RUNTIME_DIR", FOld->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(FFolder, ignored);
    }
    TPrivateSession(const TPrivateSession&) = delete;
    TPrivateSession& operator=(const TPrivateSession&) = delete;

    bool Valid() const { return !FFolder.empty(); }

  private:
    std::string FFolder;
    std::optional<std::string> FOld;
};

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
