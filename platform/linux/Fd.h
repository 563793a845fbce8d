// A file descriptor that closes itself, for the Linux implementations of the platform services,
// and the retry of system calls that a signal interrupts.
#pragma once

#include <unistd.h>
#include <cerrno>
#include <string>
#include <vector>

// Runs `call` (a system call returning -1 with errno on failure) again for as long as a signal
// interrupts it, and returns its last result. Never for close: Linux frees the descriptor even
// when close is interrupted.
template <class Call>
auto RetryInterrupted(Call&& call) {
    for (;;) {
        const auto result = call();
        if (!(result < 0 && errno == EINTR)) return result;
    }
}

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
    // Closes the descriptor now. Returns 0, or the error number where the system reports a
    // failure (a write that could not reach the disk); the descriptor is gone either way.
    int Close() {
        const int result = FFd >= 0 ? ::close(Release()) : 0;
        return result == 0 ? 0 : errno;
    }

  private:
    int FFd;
};

// The names in the open folder `folder` ("." and ".." left out), in the folder's order; empty
// when it cannot be listed. The folder's own descriptor stays open. Throws only
// std::bad_alloc.
std::vector<std::string> FolderNames(const TFd& folder);
