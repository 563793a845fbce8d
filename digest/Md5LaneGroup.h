// Several messages digested at once on one core, one per lane of a lanes transform: each lane
// reads its stream into a buffer of its own and takes the next message as soon as its message
// ends, so the lanes stay full while messages remain.
#pragma once

#include "digest/DigestWatch.h"
#include "digest/IdHash.h"
#include "digest/Md5Lanes.h"
#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

class TMd5LaneGroup {
  public:
    // Bytes each lane reads at a time: large enough that the read calls cost little beside the
    // copy, small enough that sixteen lanes' buffers stay in a core's second-level cache.
    static constexpr size_t DefaultBufferSize = 64 * 1024;

    // A group of `lanes` lanes (1 to transform.Lanes) over `transform`, each reading
    // `bufferSize` bytes at a time (a multiple of 64). Throws std::bad_alloc when memory runs
    // out.
    TMd5LaneGroup(const TMd5LanesChoice& transform, int lanes,
                  size_t bufferSize = DefaultBufferSize);
    ~TMd5LaneGroup();
    TMd5LaneGroup(const TMd5LaneGroup&) = delete;
    TMd5LaneGroup& operator=(const TMd5LaneGroup&) = delete;

    int Lanes() const { return static_cast<int>(FLanes.size()); }
    // True while `lane` has a message, from Start until Finish or Release. Never fails.
    bool Busy(int lane) const { return FLanes[static_cast<size_t>(lane)].Stream != nullptr; }

    // Starts digesting every byte of `stream`, which stands at its first byte, in the free
    // lane `lane`. `stream` and `watch` (nullptr for none) must last until the lane is
    // finished or released. The watch's Size is set now, its Digested as bytes are read, its
    // tap fed each byte as it is read; its stop is the caller's to look at between steps.
    // Never fails.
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
    // Frees `lane` whatever its message's state, dropping it. Never fails.
    void Release(int lane);

  private:
    struct TLane {
        TStream* Stream = nullptr;
        const TDigestWatch* Watch = nullptr;
        int64_t Size = 0;
        int64_t Read = 0;  // bytes of the stream read into the buffer so far
        unsigned char* Buffer = nullptr;
        size_t Blocks = 0;    // whole blocks in the buffer
        size_t Next = 0;      // the first block not digested yet
        bool Padded = false;  // the buffer holds the message's end and padding
        bool Ended = false;   // reported by Step: digest done, or Failure
        std::exception_ptr Failure;
    };

    void Fill(TLane& lane);

    const TMd5LanesChoice& FTransform;
    const size_t FBufferSize;
    std::unique_ptr<unsigned char[]> FMemory;  // the lanes' buffers, then one of no message
    const unsigned char* FIdle = nullptr;      // what the transform reads for a free lane
    std::vector<TLane> FLanes;
    std::vector<uint32_t> FChains;  // word w of lane l at w * FTransform.Lanes + l
};
