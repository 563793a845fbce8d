// Several messages digested at once on one core, one per lane of a lanes transform: each lane
// reads its stream into a buffer of its own and takes the next message as soon as its message
// ends, so the lanes stay full while messages remain. Where a core is to spare, a lane's next
// buffer can be read on a thread of the group's own while the transform digests the one before.
#pragma once

#include "digest/DigestWatch.h"
#include "digest/IdHash.h"
#include "digest/Md5Lanes.h"
#include "platform/Stream.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TMd5LaneGroup {
  public:
    // Bytes each lane reads at a time: large enough that the read calls cost little beside the
    // copy, small enough that sixteen lanes' buffers stay in a core's second-level cache. (For
    // 32 lanes, where they do not, 32 KiB took 8% longer on 64 cached files of 16 MiB on two
    // cores.)
    static constexpr size_t DefaultBufferSize = 64 * 1024;

    // A group of `lanes` lanes (1 to transform.Lanes) over `transform`, each reading
    // `bufferSize` bytes at a time (a multiple of 64). With `readAhead`, a message longer than
    // one buffer has its next buffer read on the group's own thread, started when the first such
    // message comes, while the transform digests the one before: a file's read then costs its
    // worker nothing but the wait when the reads fall behind. It takes a core of its own and a
    // second buffer per lane; where neither can be had, the lanes read as without it. Throws
    // std::bad_alloc when memory runs out.
    TMd5LaneGroup(const TMd5LanesChoice& transform, int lanes,
                  size_t bufferSize = DefaultBufferSize, bool readAhead = false);
    // Stops the reading thread and waits for it: at most one read of a stream. The streams of
    // the lanes must last until then.
    ~TMd5LaneGroup();
    TMd5LaneGroup(const TMd5LaneGroup&) = delete;
    TMd5LaneGroup& operator=(const TMd5LaneGroup&) = delete;

    int Lanes() const { return static_cast<int>(FLanes.size()); }
    // True while `lane` has a message, from Start until Finish or Release. Never fails.
    bool Busy(int lane) const { return FLanes[static_cast<size_t>(lane)].Stream != nullptr; }

    // Starts digesting every byte of `stream`, which stands at its first byte, in the free
    // lane `lane`. `stream` and `watch` (nullptr for none) must last until the lane is
    // finished or released. The watch's Size is set now, its Digested as bytes are read, its
    // tap fed each byte as it is read, on the caller's thread; its stop is the caller's to
    // look at between steps. The stream is read on the group's thread, when reading ahead,
    // and never on two threads at once. Never fails.
    void Start(int lane, TStream& stream, const TDigestWatch* watch);

    // Reads and digests until the message of at least one lane has ended (its digest is done,
    // or it failed), or one batch of blocks is done, whichever comes first; returns the lanes
    // whose message ended, as a mask (bit l for lane l). Returns 0 at once when no lane is
    // busy. Never throws: a lane's failure is kept for its Finish.
    uint32_t Step();

    // Frees `lane`, whose message Step reported ended, and returns its digest. Throws what
    // ended it otherwise: EReadError when its stream delivered fewer bytes than its size,
    // what its tap threw.
    TDigest128 Finish(int lane);
    // Frees `lane` whatever its message's state, dropping it, once a read ahead of it is
    // done. Never fails.
    void Release(int lane);

  private:
    struct TLane {
        TStream* Stream = nullptr;
        const TDigestWatch* Watch = nullptr;
        int64_t Size = 0;
        int64_t Read = 0;  // bytes of the stream read into the buffer so far
        unsigned char* Buffer = nullptr;
        unsigned char* Spare = nullptr;  // read ahead into, then swapped with Buffer
        size_t Blocks = 0;               // whole blocks in the buffer
        size_t Next = 0;                 // the first block not digested yet
        bool Padded = false;             // the buffer holds the message's end and padding
        bool Ended = false;              // reported by Step: digest done, or Failure
        std::exception_ptr Failure;
    };

    // A read ahead of one lane, handed between the lane's thread and the reading thread by
    // State: the reader's from Wanted until it stores Filled, else the lane's. Apart on cache
    // lines, as each is written from both threads.
    enum : uint32_t { NotAhead, Wanted, Filled };
    struct alignas(64) TAhead {
        std::atomic<uint32_t> State{NotAhead};
        TStream* Stream = nullptr;
        unsigned char* To = nullptr;  // the lane's spare buffer
        int64_t Want = 0;
        int64_t Got = 0;  // what the read delivered; -1 when it threw
    };

    // Reads the lane's next buffer on this thread.
    void Fill(TLane& lane);
    // Takes the lane's next buffer from the reading thread, waiting for it when need be.
    void TakeAhead(size_t l);
    // Checks and counts the `got` bytes just put in the lane's buffer, feeds them to the tap
    // and pads the message's end; on a failure, ends the lane with it.
    void Deliver(TLane& lane, int64_t want, int64_t got);
    // Asks the reading thread for the lane's next buffer when the lane has more to read and a
    // reader can be had. Returns false when the lane reads on this thread.
    bool AskAhead(size_t l);
    // Tells the reading thread that lanes asked.
    void WakeReader();
    // Makes the spare buffers and starts the reading thread. Returns false, and reads on the
    // lanes' thread from then on, when either cannot be had.
    bool StartReader();
    // The reading thread: reads every lane that asks, until stopped.
    void ReadAhead(std::stop_token stop);
    // The bytes of the lane's next buffer.
    int64_t Wanting(const TLane& lane) const;
    // Waits until `state` no longer holds `old`, which the other thread moves and then calls
    // WakeSleeper.
    void AwaitChange(std::atomic<uint32_t>& state, uint32_t old);
    void WakeSleeper();

    const TMd5LanesChoice& FTransform;
    const size_t FBufferSize;
    std::unique_ptr<unsigned char[]> FMemory;  // the lanes' buffers, then one of no message
    const unsigned char* FIdle = nullptr;      // what the transform reads for a free lane
    std::vector<TLane> FLanes;
    std::vector<uint32_t> FChains;  // word w of lane l at w * FTransform.Lanes + l

    bool FReadAhead = false;  // asked for, and nothing failed on the way to it yet
    std::unique_ptr<unsigned char[]> FSpareMemory;  // a spare buffer per lane, once reading ahead
    std::unique_ptr<TAhead[]> FAhead;               // by lane, once reading ahead
    // Moved on, and waited on by the reader, whenever a lane wants a read or the reader is to
    // stop.
    alignas(64) std::atomic<uint32_t> FAheadAsked{0};
    // Where the worker or the reader sleeps once a wait has looked long enough: a lock and a
    // condition rather than the atomics' own waits, with which the tests of reading ahead hung
    // in the Windows build under Wine.
    std::atomic<int> FSleepers{0};
    std::mutex FSleepLock;
    std::condition_variable FWake;
    std::jthread FReader;  // stopped and joined before the rest goes
};
