// Reading a stream ahead on a thread of its own, so that a file read from disk costs about the
// larger of its read time and its digest time rather than their sum.
#pragma once

#include "platform/Stream.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

class TReadAheadStream : public TStream {
  public:
    // Starts reading `source`, from where it stands, into a ring of stretches on a thread of
    // its own. `source` must outlive this stream, and nobody else may touch it until this
    // stream is gone. A stop request on `stop` makes reads deliver nothing more and ends the
    // reading thread after the read under way. Throws std::bad_alloc when memory runs out and
    // std::system_error when no thread can be had.
    TReadAheadStream(TStream& source, std::stop_token stop);
    // Stops the reading thread and waits for it: at most one read of the source.
    ~TReadAheadStream() override;
    TReadAheadStream(const TReadAheadStream&) = delete;
    TReadAheadStream& operator=(const TReadAheadStream&) = delete;

    // The source's size. Never fails.
    int64_t Size() const override { return FSize; }

  protected:
    // Serves a read from the stretches read ahead, waiting for the next one when needed.
    // Returns the bytes delivered: fewer at the end of the source, where a read of the source
    // failed, or once a stop was requested.
    int64_t ReadMore(void* buffer, int64_t count) override;

  private:
    // Stretches in the ring, and the bytes of each: four of 512 KiB keep a disk busy while the
    // digest catches up, and read in pieces large enough that the calls cost nothing.
    static constexpr int StretchCount = 4;
    static constexpr int64_t StretchSize = 512 * 1024;

    void ReadAll(std::stop_token stop);

    TStream& FSource;
    const int64_t FSize;
    const int64_t FStart;  // where the source stood: the reader moves it from the start on
    std::stop_token FStop;
    std::unique_ptr<unsigned char[]> FBytes;  // StretchCount stretches of StretchSize
    int64_t FLength[StretchCount] = {};       // bytes in each filled stretch

    std::mutex FLock;
    std::condition_variable_any FChanged;
    int FFilled = 0;        // stretches read and not yet given back, from FHead on
    bool FEnded = false;    // the reader has stopped: end of the source, a failed read or a stop
    int FHead = 0;          // the stretch that the window shows, or is shown next
    bool FHolding = false;  // the window points into stretch FHead

    std::jthread FReader;  // it starts once everything above is in place

    // The digest's stop stops the reader too, at once rather than only when the stream goes:
    // a digest that has not yet looked at its stop would otherwise let the reader fill the
    // whole ring.
    struct TStopReader {
        std::jthread* Reader;
        void operator()() const noexcept { Reader->request_stop(); }
    };
    std::stop_callback<TStopReader> FStopReader;  // after FReader, which it stops
};
