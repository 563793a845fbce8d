#include "StandInSystem.h"

#include <fcntl.h>
#include <unistd.h>

void LetGoOfStartersOutput() {
    // Started by a test's run, it would otherwise hold the test runner's output open for life.
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    for (int fd = 0; fd <= 2 && nothing >= 0; ++fd) ::dup2(nothing, fd);
}

void AppendInOneWrite(const std::string& path, const std::string& line) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}
