// A file descriptor that closes itself, for the Linux implementations of the platform services.
#pragma once

#include <unistd.h>

class TFd {
  public:
    explicit TFd(int fd = -1) : FFd(fd) {}
    ~TFd() { Reset(); }
    TFd(TFd&& other) noexcept : FFd(other.Release()) {}
    TFd& operator=(TFd&& other) noexcept {
        if (this != &other) {
            Reset();
            FFd = other.Release();
        }
        return *this;
    }
    int Get() const { return FFd; }
    bool Valid() const { return FFd >= 0; }
    int Release() {
        const int fd = FFd;
        FFd = -1;
        return fd;
    }
    void Reset() {
        if (FFd >= 0) ::close(FFd);
        FFd = -1;
    }

  private:
    int FFd;
};
