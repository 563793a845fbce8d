// A readable byte stream with a read-ahead window, so that small reads cost no call.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

// Bytes come from a window of read-ahead bytes that the stream refills when it runs dry; reads
// the window can serve are inline copies, and the position is a field. A stream that has no
// window (an empty one) serves every read through ReadMore.
class TStream {
  public:
    virtual ~TStream() = default;

    // Size in bytes, 64-bit. Throws EReadError when the system cannot tell.
    virtual int64_t Size() const = 0;

    // Current position, 64-bit. Never fails.
    int64_t Position() const { return FPosition; }

    // Reads up to `count` bytes into `buffer`; returns the number delivered: fewer only at the
    // end of the stream, 0 when the system read fails. Never throws.
    int64_t Read(void* buffer, int64_t count) {
        if (count <= FWindowEnd - FWindowNext && count >= 0) {
            std::memcpy(buffer, FWindowNext, static_cast<size_t>(count));
            FWindowNext += count;
            FPosition += count;
            return count;
        }
        return ReadMore(buffer, count);
    }

  protected:
    // Serves a read that the window cannot: refills it or reads past it, and keeps FPosition.
    // Returns as Read does.
    virtual int64_t ReadMore(void* buffer, int64_t count) = 0;

    // Copies up to `count` of the window's bytes to `out` and moves the position past them.
    // Returns the number copied: 0 when the window is empty. Never fails.
    int64_t TakeFromWindow(unsigned char* out, int64_t count) {
        const int64_t take = std::min(FWindowEnd - FWindowNext, count);
        if (take <= 0) return 0;
        std::memcpy(out, FWindowNext, static_cast<size_t>(take));
        FWindowNext += take;
        FPosition += take;
        return take;
    }

    // Forgets the read-ahead bytes, e.g. after a failed read.
    void DropWindow() { FWindowNext = FWindowEnd = nullptr; }

    const unsigned char* FWindowNext = nullptr;  // the byte at FPosition
    const unsigned char* FWindowEnd = nullptr;   // one past the last read-ahead byte
    int64_t FPosition = 0;
};
