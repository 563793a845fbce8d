// A real second process for tests: a forked child running a function, with a ready/go handshake.
#pragma once

#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <functional>

// The child runs `body` and exits with its result. Pipes both ways let the child say "ready"
// and wait for "go", so a test can act while the child holds a file in a known state.
// The child is killed and reaped when the object goes, whatever state it is in.
class TChildProcess {
  public:
    explicit TChildProcess(std::function<int(TChildProcess&)> body) {
        if (pipe(FToParent) != 0 || pipe(FToChild) != 0) return;
        FPid = fork();
        if (FPid == 0) {
            close(FToParent[0]);
            close(FToChild[1]);
            int code = 101;
            try {
                code = body(*this);
            } catch (...) {
                code = 102;
            }
            _exit(code);
        }
        close(FToParent[1]);
        close(FToChild[0]);
        FToParent[1] = FToChild[0] = -1;
    }
    ~TChildProcess() {
        if (FPid > 0 && !FReaped) {
            kill(FPid, SIGKILL);
            waitpid(FPid, nullptr, 0);
        }
        for (int fd : {FToParent[0], FToParent[1], FToChild[0], FToChild[1]})
            if (fd >= 0) close(fd);
    }
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    pid_t Pid() const { return FPid; }
    bool Started() const { return FPid > 0; }

    // In the child: tells the parent it is ready, then waits for "go" (or the parent's end).
    void ReadyAndWait() {
        Ready();
        char byte;
        while (read(FToChild[0], &byte, 1) < 0 && errno == EINTR) {
        }
    }
    // In the child: tells the parent it is ready.
    void Ready() {
        const char byte = 'r';
        while (write(FToParent[1], &byte, 1) < 0 && errno == EINTR) {
        }
    }

    // In the parent: true when the child said "ready" within `timeoutMs`.
    bool WaitReady(int timeoutMs = 10000) {
        pollfd p{FToParent[0], POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1) return false;
        char byte;
        return read(FToParent[0], &byte, 1) == 1;
    }
    // In the parent: lets a child waiting in ReadyAndWait go on.
    void Go() {
        const char byte = 'g';
        while (write(FToChild[1], &byte, 1) < 0 && errno == EINTR) {
        }
    }
    // In the parent: true while the child has not ended.
    bool Running() {
        if (FReaped) return false;
        int status = 0;
        if (waitpid(FPid, &status, WNOHANG) == 0) return true;
        FReaped = true;
        FStatus = status;
        return false;
    }
    // In the parent: waits for the end; returns the exit code, or 128 + signal when killed.
    int Wait() {
        if (!FReaped) {
            while (waitpid(FPid, &FStatus, 0) < 0 && errno == EINTR) {
            }
            FReaped = true;
        }
        return WIFEXITED(FStatus) ? WEXITSTATUS(FStatus) : 128 + WTERMSIG(FStatus);
    }

  private:
    pid_t FPid = -1;
    bool FReaped = false;
    int FStatus = 0;
    int FToParent[2] = {-1, -1};
    int FToChild[2] = {-1, -1};
};
