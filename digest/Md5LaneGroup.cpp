#include "digest/Md5LaneGroup.h"

#include "digest/IdHashMessageDigest.h"
#include "digest/Md5Steps.h"

#include <algorithm>
#include <cstring>

namespace {

// Room behind each buffer for the padding of a message that ends at the buffer's end: the 1
// bit, zeros and the length take one block, two when the last block has no room for them.
constexpr size_t PaddingRoom = 128;
constexpr size_t Alignment = 64;

size_t Stride(size_t bufferSize) { return bufferSize + PaddingRoom; }

}  // namespace

TMd5LaneGroup::TMd5LaneGroup(const TMd5LanesChoice& transform, int lanes, size_t bufferSize)
    : FTransform(transform),
      FBufferSize(bufferSize),
      FLanes(static_cast<size_t>(std::clamp(lanes, 1, transform.Lanes))),
      FChains(4 * static_cast<size_t>(transform.Lanes)) {
    const size_t stride = Stride(bufferSize);
    FMemory.reset(new unsigned char[stride * (FLanes.size() + 1) + Alignment]);
    unsigned char* start = FMemory.get();
    start += (Alignment - reinterpret_cast<uintptr_t>(start) % Alignment) % Alignment;
    for (size_t l = 0; l < FLanes.size(); ++l) FLanes[l].Buffer = start + l * stride;
    unsigned char* idle = start + FLanes.size() * stride;
    std::memset(idle, 0, stride);
    FIdle = idle;
}

TMd5LaneGroup::~TMd5LaneGroup() = default;

void TMd5LaneGroup::Start(int lane, TStream& stream, const TDigestWatch* watch) {
    TLane& l = FLanes[static_cast<size_t>(lane)];
    unsigned char* buffer = l.Buffer;
    l = TLane{};
    l.Buffer = buffer;
    l.Stream = &stream;
    l.Watch = watch;
    l.Size = stream.Size() - stream.Position();
    const size_t stride = static_cast<size_t>(FTransform.Lanes);
    for (size_t w = 0; w < 4; ++w)
        FChains[w * stride + static_cast<size_t>(lane)] = MdInitialChain[w];
    if (watch && watch->Size) watch->Size->store(l.Size, std::memory_order_relaxed);
    if (watch && watch->Digested) watch->Digested->store(0, std::memory_order_relaxed);
}

void TMd5LaneGroup::Fill(TLane& lane) {
    const int64_t want =
        std::min<int64_t>(static_cast<int64_t>(FBufferSize), lane.Size - lane.Read);
    // A stream of size 0 is read once all the same: the system's pseudo files report 0 and
    // hold bytes, which must fail the digest rather than give that of no bytes.
    const int64_t got = lane.Stream->Read(lane.Buffer, want > 0 ? want : 64);
    try {
        if (got != want) throw ShortStreamError();
        if (lane.Watch && lane.Watch->Tap && got > 0)
            lane.Watch->Tap->Feed(lane.Buffer, static_cast<size_t>(got));
    } catch (...) {
        lane.Failure = std::current_exception();
        lane.Ended = true;
        return;
    }
    lane.Read += got;
    if (lane.Watch && lane.Watch->Digested)
        lane.Watch->Digested->store(lane.Read, std::memory_order_relaxed);
    lane.Next = 0;
    const size_t filled = static_cast<size_t>(got);
    if (lane.Read < lane.Size) {
        lane.Blocks = filled / 64;
        return;
    }
    // The message ends in this buffer: one 1 bit, zeros up to 8 bytes short of a block's end,
    // then the length in bits, least significant byte first.
    const size_t end = (filled + 1 + 8 + 63) / 64 * 64;
    lane.Buffer[filled] = 0x80;
    std::memset(lane.Buffer + filled + 1, 0, end - 8 - filled - 1);
    const uint64_t bits = static_cast<uint64_t>(lane.Size) * 8;
    for (size_t i = 0; i < 8; ++i)
        lane.Buffer[end - 8 + i] = static_cast<unsigned char>(bits >> (8 * i));
    lane.Blocks = end / 64;
    lane.Padded = true;
}

uint32_t TMd5LaneGroup::Step() {
    uint32_t ended = 0;
    size_t count = FBufferSize / 64 + 2;
    bool busy = false;
    for (size_t l = 0; l < FLanes.size(); ++l) {
        TLane& lane = FLanes[l];
        if (!lane.Stream || lane.Ended) continue;
        if (lane.Next == lane.Blocks) Fill(lane);
        if (lane.Ended) {
            ended |= uint32_t{1} << l;
            continue;
        }
        busy = true;
        count = std::min(count, lane.Blocks - lane.Next);
    }
    if (ended || !busy) return ended;

    const unsigned char* blocks[32];
    for (size_t l = 0; l < static_cast<size_t>(FTransform.Lanes); ++l) {
        const TLane* lane = l < FLanes.size() ? &FLanes[l] : nullptr;
        blocks[l] = lane && lane->Stream ? lane->Buffer + 64 * lane->Next : FIdle;
    }
    FTransform.Transform(FChains.data(), blocks, count);
    for (size_t l = 0; l < FLanes.size(); ++l) {
        TLane& lane = FLanes[l];
        if (!lane.Stream) continue;
        lane.Next += count;
        if (lane.Next == lane.Blocks && lane.Padded) {
            lane.Ended = true;
            ended |= uint32_t{1} << l;
        }
    }
    return ended;
}

TDigest128 TMd5LaneGroup::Finish(int lane) {
    TLane& l = FLanes[static_cast<size_t>(lane)];
    const std::exception_ptr failure = l.Failure;
    TDigest128 digest{};
    const size_t stride = static_cast<size_t>(FTransform.Lanes);
    for (size_t w = 0; w < 4; ++w) digest[w] = FChains[w * stride + static_cast<size_t>(lane)];
    Release(lane);
    if (failure) std::rethrow_exception(failure);
    return digest;
}

void TMd5LaneGroup::Release(int lane) {
    TLane& l = FLanes[static_cast<size_t>(lane)];
    l.Stream = nullptr;
    l.Watch = nullptr;
    l.Failure = nullptr;
    l.Ended = false;
}
