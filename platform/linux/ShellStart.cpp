#include "platform/ShellStart.h"

#include "platform/linux/Fd.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

extern char** environ;

// The program is started through a short-lived middle process that forks it and ends at once:
// the program is then adopted by the system and never lingers as our zombie, and its own session
// keeps it alive when the caller's terminal or session goes. A pipe that closes on exec tells the
// caller whether the program image was loaded.

namespace {

// Marks every descriptor from 3 up to close on exec, so that the program inherits none of the
// caller's files, sockets or lock files, whoever opened them and however. Async-signal-safe.
void CloseInheritedOnExec() {
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
    rlimit limit{};
    rlim_t last = 65536;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < last)
        last = limit.rlim_cur;
    for (rlim_t fd = 3; fd < last; ++fd) ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
}

// Gives the program the signal state a fresh login would: nothing blocked, nothing ignored.
// Async-signal-safe.
void ResetSignals() {
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &standard, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Runs in the middle process after fork: only async-signal-safe calls until exec.
[[noreturn]] void StartFromMiddle(const char* path, int report) {
    ::setsid();
    const pid_t program = ::fork();
    if (program < 0) {
        const int error = errno;
        (void)!::write(report, &error, sizeof(error));
        ::_exit(1);
    }
    if (program > 0) ::_exit(0);
    ResetSignals();
    CloseInheritedOnExec();
    char* const argv[] = {const_cast<char*>(path), nullptr};
    ::execve(path, argv, environ);
    const int error = errno;
    (void)!::write(report, &error, sizeof(error));
    ::_exit(127);
}

}  // namespace

bool ShellStart(const std::string& path) {
    if (path.empty()) return false;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    TFd reportIn(ends[0]);
    TFd reportOut(ends[1]);
    const pid_t middle = ::fork();
    if (middle < 0) return false;
    if (middle == 0) {
        reportIn.Reset();
        StartFromMiddle(path.c_str(), reportOut.Get());
    }
    reportOut.Reset();
    // The pipe reaches end of file when the program's image replaced the child (the write end
    // closes on exec), or carries the error number when it could not.
    int error = 0;
    const ssize_t got =
        RetryInterrupted([&] { return ::read(reportIn.Get(), &error, sizeof(error)); });
    int status = 0;
    RetryInterrupted([&] { return ::waitpid(middle, &status, 0); });
    return got == 0;
}
