#include "platform/FileStream.h"

#include "platform/Exceptions.h"
#include "platform/linux/Fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <new>
#include <utility>

namespace {

// Read-ahead per system read. Measured on a cached 1 GiB file: with the digest on top, 16 KiB
// to 1 MiB ran alike within the noise; reading alone, 16 KiB lost to the count of system calls
// and 1 MiB and more lost as the buffer fell out of the fast caches. 128 KiB sits between.
constexpr int64_t ReadAheadSize = 128 * 1024;
// From this size on a read goes straight to the caller's buffer: copying it twice gains
// nothing, and the call costs little beside the copy.
constexpr int64_t DirectFrom = 64 * 1024;

// A writer's open breaks our read lease by sending the lease holder SIGIO, whose default action
// ends the process. A handler that does nothing keeps us alive; the writer then waits until we
// close the file (or the system's lease-break time runs out). A handler set by someone else is
// left alone.
void KeepLeaseBreaksHarmless() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (sigaction(SIGIO, nullptr, &current) != 0) return;
        const bool isDefault = !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL;
        if (!isDefault) return;
        struct sigaction quiet {};
        quiet.sa_handler = [](int) {};
        quiet.sa_flags = SA_RESTART;
        sigemptyset(&quiet.sa_mask);
        sigaction(SIGIO, &quiet, nullptr);
    });
}

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The buffer starts on a page, so that the system copies whole pages into it.
constexpr std::align_val_t ReadAheadAlignment{4096};

// Read-ahead buffers per thread serve the streams that the thread opens in turn. A buffer of
// this size lies in a mapping of its own, whose map, page faults and unmap (with its TLB
// shoot-downs) cost more than reading a small file, so it outlives its stream; they are kept
// per thread so that threads reading files at once each reuse their own rather than map a new
// one for every file. A thread keeps as many between streams as it had open at once, up to
// SpareCount: a worker that digests files in lanes has up to 16 open at once. So memory stays
// constant.
constexpr int SpareCount = 16;

struct TSpareReadAhead {
    unsigned char* Buffers[SpareCount] = {};
    int Count = 0;
    ~TSpareReadAhead() {
        while (Count > 0) ::operator delete[](Buffers[--Count], ReadAheadAlignment);
    }
};
thread_local TSpareReadAhead SpareReadAhead;

// Throws std::bad_alloc when memory runs out.
unsigned char* TakeReadAhead() {
    if (SpareReadAhead.Count > 0) return SpareReadAhead.Buffers[--SpareReadAhead.Count];
    return new (ReadAheadAlignment) unsigned char[ReadAheadSize];
}

struct TReturnReadAhead {
    void operator()(unsigned char* buffer) const {
        if (SpareReadAhead.Count < SpareCount) {
            SpareReadAhead.Buffers[SpareReadAhead.Count++] = buffer;
        } else {
            ::operator delete[](buffer, ReadAheadAlignment);
        }
    }
};

}  // namespace

struct TFileStream::TImpl {
    std::string Path;
    TFd File;  // closing it gives up the lease too
    bool Leased = false;
    bool ReadFailed = false;
    int ReadError = 0;
    bool Blocking = false;  // the open's O_NONBLOCK cleared
    int64_t OpenSize = 0;
    timespec OpenTime{};
    std::unique_ptr<unsigned char, TReturnReadAhead> Buffer;

    // One system read. Returns bytes read, 0 at the end, -1 on failure (errno kept in
    // ReadError).
    int64_t ReadSystem(unsigned char* to, int64_t count) {
        for (;;) {
            const ssize_t got = RetryInterrupted(
                [&] { return ::read(File.Get(), to, static_cast<size_t>(count)); });
            if (got >= 0) return got;
            const int error = errno;
            // Reads wait for the disk like any others: a file whose reads would not (EAGAIN)
            // loses the open's O_NONBLOCK, whose flags that F_SETFL sets are all ours, and is
            // read again.
            if (error == EAGAIN && !Blocking && fcntl(File.Get(), F_SETFL, 0) == 0) {
                Blocking = true;
                continue;
            }
            ReadError = error;
            ReadFailed = true;
            return -1;
        }
    }
};

TFileStream::TFileStream(const std::string& path) : FImpl(std::make_unique<TImpl>()) {
    TImpl& f = *FImpl;
    f.Path = path;
    // Non-blocking so that a named pipe cannot stall the open, and so that a file another
    // process holds under a write lease is refused at once instead of waiting for it.
    f.File = TFd(RetryInterrupted(
        [&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }));
    if (!f.File.Valid()) throw EFOpenError(path, SystemErrorText(errno));
    const int fd = f.File.Get();

    auto refuse = [&](int code) { throw EFOpenError(path, SystemErrorText(code)); };
    // Deny-write sharing: a read lease is refused while anyone has the file open for writing,
    // and while we hold it a writer's open waits for our close. Where none can be had (a file
    // we do not own, a file system without leases) we go on, and CheckUnchanged catches a
    // change. Only regular files take a lease; anything else is refused below.
    KeepLeaseBreaksHarmless();
    f.Leased = fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
    const int leaseError = f.Leased ? 0 : errno;

    // Taken under the lease, so that only changes made while we read can move them.
    struct stat info {};
    if (fstat(fd, &info) != 0) refuse(errno);
    if (S_ISDIR(info.st_mode)) refuse(EISDIR);
    if (!S_ISREG(info.st_mode)) refuse(EINVAL);
    if (leaseError == EAGAIN) refuse(EBUSY);
    f.OpenSize = info.st_size;
    f.OpenTime = info.st_mtim;

    // O_NONBLOCK stays: a regular file's reads take no notice of it but where a file system
    // says otherwise, and clearing it at once cost every small file a system call (ReadSystem).

    // A file that one read-ahead takes whole gains nothing from the hint.
    if (f.OpenSize > ReadAheadSize) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    // Memory that runs out here throws std::bad_alloc; the file is closed on the way out.
    f.Buffer.reset(TakeReadAhead());
}

TFileStream::~TFileStream() = default;

// Measured at the open, under the lease; CheckUnchanged tells whether it still has that size.
int64_t TFileStream::Size() const { return FImpl->OpenSize; }

int64_t TFileStream::ReadMore(void* buffer, int64_t count) {
    TImpl& f = *FImpl;
    // Reads end where the file ended at the open: one that grew since is found by
    // CheckUnchanged, so the read that would meet the end costs a call per file for nothing.
    // A file of size 0 is read to its end, as the system's pseudo files report 0 and hold
    // bytes all the same.
    if (f.OpenSize > 0) count = std::min(count, f.OpenSize - FPosition);
    if (count <= 0) return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    int64_t delivered = 0;
    while (delivered < count) {
        if (const int64_t taken = TakeFromWindow(out + delivered, count - delivered)) {
            delivered += taken;
            continue;
        }
        const int64_t wanted = count - delivered;
        if (wanted >= DirectFrom || (f.OpenSize > 0 && wanted == f.OpenSize - FPosition)) {
            // A large read, or the rest of the file, goes straight to the caller's buffer.
            const int64_t got = f.ReadSystem(out + delivered, wanted);
            if (got < 0) return 0;
            if (got == 0) break;
            FPosition += got;
            delivered += got;
            continue;
        }
        const int64_t got = f.ReadSystem(
            f.Buffer.get(),
            f.OpenSize > 0 ? std::min(ReadAheadSize, f.OpenSize - FPosition) : ReadAheadSize);
        if (got < 0) {
            DropWindow();
            return 0;
        }
        if (got == 0) break;
        FWindowNext = f.Buffer.get();
        FWindowEnd = FWindowNext + got;
    }
    return delivered;
}

void TFileStream::CheckUnchanged() const {
    const TImpl& f = *FImpl;
    if (f.ReadFailed) throw EReadError(f.Path, SystemErrorText(f.ReadError));
    struct stat info {};
    if (fstat(f.File.Get(), &info) != 0) throw EReadError(f.Path, SystemErrorText(errno));
    if (info.st_size != f.OpenSize || !SameTime(info.st_mtim, f.OpenTime))
        throw EReadError(f.Path, "The file changed while it was read");
}
