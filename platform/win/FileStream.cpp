#include "platform/FileStream.h"

#include "platform/Exceptions.h"
#include "platform/win/Handle.h"

#include <algorithm>
#include <limits>

namespace {

// Read-ahead per system read, as on the other systems: small reads cost no call, and the
// buffer stays in the fast caches.
constexpr int64_t ReadAheadSize = 128 * 1024;
// From this size on a read goes straight to the caller's buffer.
constexpr int64_t DirectFrom = 64 * 1024;

bool SameTime(const FILETIME& a, const FILETIME& b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

}  // namespace

struct TFileStream::TImpl {
    std::string Path;
    THandle File;
    bool ReadFailed = false;
    DWORD ReadError = 0;
    int64_t OpenSize = 0;
    FILETIME OpenTime{};
    std::unique_ptr<unsigned char[]> Buffer;

    // One system read. Returns bytes read, 0 at the end, -1 on failure (the code kept in
    // ReadError).
    int64_t ReadSystem(unsigned char* to, int64_t count) {
        const DWORD wanted = static_cast<DWORD>(
            std::min<int64_t>(count, std::numeric_limits<DWORD>::max() & ~DWORD(0xFFFF)));
        DWORD got = 0;
        if (::ReadFile(File.Get(), to, wanted, &got, nullptr)) return got;
        ReadError = ::GetLastError();
        ReadFailed = true;
        return -1;
    }
};

TFileStream::TFileStream(const std::string& path) : FImpl(std::make_unique<TImpl>()) {
    TImpl& f = *FImpl;
    f.Path = path;
    // Deny-write sharing by the system itself: the open fails while another process has the
    // file open for writing, and no writer can open it while we read. A folder is refused as
    // access denied.
    f.File = THandle(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!f.File.Valid())
        throw EFOpenError(path, SystemErrorText(static_cast<int>(::GetLastError())));
    auto refuse = [&](DWORD code) {
        throw EFOpenError(path, SystemErrorText(static_cast<int>(code)));
    };
    // A device or a pipe has no size to read to; only disk files are read.
    if (::GetFileType(f.File.Get()) != FILE_TYPE_DISK) refuse(ERROR_INVALID_FUNCTION);
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(f.File.Get(), &size)) refuse(::GetLastError());
    if (!::GetFileTime(f.File.Get(), nullptr, nullptr, &f.OpenTime)) refuse(::GetLastError());
    f.OpenSize = size.QuadPart;
    f.Buffer = std::make_unique<unsigned char[]>(ReadAheadSize);
}

TFileStream::~TFileStream() = default;

int64_t TFileStream::Size() const { return FImpl->OpenSize; }

int64_t TFileStream::ReadMore(void* buffer, int64_t count) {
    TImpl& f = *FImpl;
    // Reads end where the file ended at the open; CheckUnchanged finds one that grew since.
    count = std::min(count, f.OpenSize - FPosition);
    if (count <= 0) return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    int64_t delivered = 0;
    while (delivered < count) {
        if (const int64_t taken = TakeFromWindow(out + delivered, count - delivered)) {
            delivered += taken;
            continue;
        }
        const int64_t wanted = count - delivered;
        if (wanted >= DirectFrom || wanted == f.OpenSize - FPosition) {
            const int64_t got = f.ReadSystem(out + delivered, wanted);
            if (got < 0) return 0;
            if (got == 0) break;
            FPosition += got;
            delivered += got;
            continue;
        }
        const int64_t got =
            f.ReadSystem(f.Buffer.get(), std::min(ReadAheadSize, f.OpenSize - FPosition));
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
    if (f.ReadFailed) throw EReadError(f.Path, SystemErrorText(static_cast<int>(f.ReadError)));
    LARGE_INTEGER size{};
    FILETIME time{};
    if (!::GetFileSizeEx(f.File.Get(), &size) ||
        !::GetFileTime(f.File.Get(), nullptr, nullptr, &time))
        throw EReadError(f.Path, SystemErrorText(static_cast<int>(::GetLastError())));
    if (size.QuadPart != f.OpenSize || !SameTime(time, f.OpenTime))
        throw EReadError(f.Path, "The file changed while it was read");
}
