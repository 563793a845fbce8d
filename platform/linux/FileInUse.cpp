#include "platform/FileInUse.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

// The system refuses to open a running program's file for writing (ETXTBSY), which is what the
// file writer asks first.
bool FileInUse(const std::string& path) {
    int fd;
    while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) < 0 &&
           errno == EINTR) {
    }
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == ETXTBSY;
}
