#include "digest/ReadAheadStream.h"

TReadAheadStream::TReadAheadStream(TStream& source, std::stop_token stop)
    : FSource(source),
      FSize(source.Size()),
      FStart(source.Position()),
      FStop(std::move(stop)),
      FBytes(new unsigned char[StretchCount * StretchSize]),
      FReader([this](std::stop_token own) { ReadAll(std::move(own)); }),
      FStopReader(FStop, TStopReader{&FReader}) {
    FPosition = FStart;
}

TReadAheadStream::~TReadAheadStream() {
    FReader.request_stop();
    if (FReader.joinable()) FReader.join();
}

void TReadAheadStream::ReadAll(std::stop_token stop) {
    for (int next = 0;; next = (next + 1) % StretchCount) {
        {
            std::unique_lock lock(FLock);
            // Once a stop is requested the wait answers whether there is room: no reason to go
            // on, so the stop is asked for by name.
            FChanged.wait(lock, stop, [&] { return FFilled < StretchCount; });
            if (stop.stop_requested()) break;
        }
        // The reader alone touches the stretch until it is counted as filled.
        unsigned char* stretch = FBytes.get() + next * StretchSize;
        int64_t got = 0;
        try {
            got = FSource.Read(stretch, StretchSize);
        } catch (...) {
            got = 0;  // the digest finds the stream short and asks the source why
        }
        const bool last = got < StretchSize;
        {
            std::lock_guard lock(FLock);
            FLength[next] = got;
            ++FFilled;
            FEnded = last;
        }
        FChanged.notify_all();
        if (last) return;
    }
    {
        std::lock_guard lock(FLock);
        FEnded = true;
    }
    FChanged.notify_all();
}

int64_t TReadAheadStream::ReadMore(void* buffer, int64_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    int64_t delivered = 0;
    while (delivered < count) {
        if (const int64_t taken = TakeFromWindow(out + delivered, count - delivered)) {
            delivered += taken;
            continue;
        }
        std::unique_lock lock(FLock);
        if (FHolding) {
            // The stretch is read out: the reader may fill it again.
            FHolding = false;
            FHead = (FHead + 1) % StretchCount;
            --FFilled;
            FChanged.notify_all();
        }
        FChanged.wait(lock, FStop, [&] { return FFilled > 0 || FEnded; });
        if (FStop.stop_requested()) break;
        if (FFilled == 0 || FLength[FHead] == 0) break;  // the end, or a read that failed
        FHolding = true;
        FWindowNext = FBytes.get() + FHead * StretchSize;
        FWindowEnd = FWindowNext + FLength[FHead];
    }
    return delivered;
}
