#include "digest/Md5LaneGroup.h"

#include "digest/IdHashMessageDigest.h"
#include "digest/Md5Steps.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace {

// Room behind each buffer for the padding of a message that ends at the buffer's end: the 1
// bit, zeros and the length take one block, two when the last block has no room for them.
constexpr size_t PaddingRoom = 128;
constexpr size_t Alignment = 64;

size_t Stride(size_t bufferSize) { return bufferSize + PaddingRoom; }

unsigned char* AlignedStart(unsigned char* memory) {
    return memory + (Alignment - reinterpret_cast<uintptr_t>(memory) % Alignment) % Alignment;
}

}  // namespace

TMd5LaneGroup::TMd5LaneGroup(const TMd5LanesChoice& transform, int lanes, size_t bufferSize,
                             bool readAhead)
    : FTransform(transform),
      FBufferSize(bufferSize),
      FLanes(static_cast<size_t>(std::clamp(lanes, 1, transform.Lanes))),
      FChains(4 * static_cast<size_t>(transform.Lanes)),
      FReadAhead(readAhead) {
    const size_t stride = Stride(bufferSize);
    FMemory.reset(new unsigned char[stride * (FLanes.size() + 1) + Alignment]);
    unsigned char* start = AlignedStart(FMemory.get());
    for (size_t l = 0; l < FLanes.size(); ++l) FLanes[l].Buffer = start + l * stride;
    unsigned char* idle = start + FLanes.size() * stride;
    std::memset(idle, 0, stride);
    FIdle = idle;
}

TMd5LaneGroup::~TMd5LaneGroup() {
    if (!FReader.joinable()) return;
    FReader.request_stop();
    FAheadAsked.fetch_add(1);
    WakeSleeper();
    FReader.join();
}

bool TMd5LaneGroup::StartReader() {
    try {
        const size_t stride = Stride(FBufferSize);
        FSpareMemory.reset(new unsigned char[stride * FLanes.size() + Alignment]);
        FAhead.reset(new TAhead[FLanes.size()]);
        unsigned char* start = AlignedStart(FSpareMemory.get());
        for (size_t l = 0; l < FLanes.size(); ++l) FLanes[l].Spare = start + l * stride;
        FReader = std::jthread([this](std::stop_token stop) { ReadAhead(std::move(stop)); });
        return true;
    } catch (...) {
        // Without the memory or the thread, the lanes read for themselves.
        for (TLane& lane : FLanes) lane.Spare = nullptr;
        FAhead.reset();
        FSpareMemory.reset();
        FReadAhead = false;
        return false;
    }
}

void TMd5LaneGroup::AwaitChange(std::atomic<uint32_t>& state, uint32_t old) {
    // The other side moves it within a step of the transform (a fraction of a millisecond)
    // while the files are cached, often sooner than a sleeping thread is woken (on a virtual
    // machine, waking an idle core took longer than the read), so the wait looks again for that
    // long before it sleeps; between two looks it yields, so that on a busy machine it leaves
    // the core to threads with work.
    using TClock = std::chrono::steady_clock;
    constexpr auto SpinFor = std::chrono::microseconds(200);
    const TClock::time_point until = TClock::now() + SpinFor;
    for (int i = 0;; ++i) {
        if (state.load(std::memory_order_acquire) != old) return;
        if (i % 16 == 15 && TClock::now() > until) break;
        std::this_thread::yield();
    }
    // Counted before the look under the lock, as the other side stores before it counts: one
    // of the two sees the other, so no change goes unseen.
    FSleepers.fetch_add(1);
    {
        std::unique_lock lock(FSleepLock);
        while (state.load() == old) FWake.wait(lock);
    }
    FSleepers.fetch_sub(1);
}

void TMd5LaneGroup::WakeSleeper() {
    if (FSleepers.load() == 0) return;
    { const std::lock_guard lock(FSleepLock); }
    FWake.notify_all();
}

void TMd5LaneGroup::ReadAhead(std::stop_token stop) {
    for (;;) {
        // Looked at before the lanes, so that a lane that asks after the look wakes the wait.
        const uint32_t asked = FAheadAsked.load(std::memory_order_acquire);
        if (stop.stop_requested()) return;
        bool read = false;
        for (size_t l = 0; l < FLanes.size(); ++l) {
            TAhead& ahead = FAhead[l];
            if (ahead.State.load(std::memory_order_acquire) != Wanted) continue;
            try {
                ahead.Got = ahead.Stream->Read(ahead.To, ahead.Want);
            } catch (...) {
                ahead.Got = -1;  // short, as a failed read is: the lane asks its stream why
            }
            ahead.State.store(Filled);
            WakeSleeper();
            read = true;
        }
        if (!read) AwaitChange(FAheadAsked, asked);
    }
}

int64_t TMd5LaneGroup::Wanting(const TLane& lane) const {
    return std::min<int64_t>(static_cast<int64_t>(FBufferSize), lane.Size - lane.Read);
}

bool TMd5LaneGroup::AskAhead(size_t l) {
    TLane& lane = FLanes[l];
    // A message that one buffer takes whole gains nothing from a second thread.
    if (!FReadAhead || lane.Ended || lane.Read >= lane.Size) return false;
    if (!FReader.joinable() && !StartReader()) return false;
    TAhead& ahead = FAhead[l];
    ahead.Stream = lane.Stream;
    ahead.To = lane.Spare;
    ahead.Want = Wanting(lane);
    ahead.State.store(Wanted, std::memory_order_release);
    return true;
}

void TMd5LaneGroup::WakeReader() {
    FAheadAsked.fetch_add(1);
    WakeSleeper();
}

void TMd5LaneGroup::TakeAhead(size_t l) {
    TLane& lane = FLanes[l];
    TAhead& ahead = FAhead[l];
    AwaitChange(ahead.State, Wanted);
    ahead.State.store(NotAhead, std::memory_order_relaxed);
    std::swap(lane.Buffer, lane.Spare);
    Deliver(lane, ahead.Want, ahead.Got);
}

void TMd5LaneGroup::Start(int lane, TStream& stream, const TDigestWatch* watch) {
    TLane& l = FLanes[static_cast<size_t>(lane)];
    unsigned char* buffer = l.Buffer;
    unsigned char* spare = l.Spare;
    l = TLane{};
    l.Buffer = buffer;
    l.Spare = spare;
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
    const int64_t want = Wanting(lane);
    // A stream of size 0 is read once all the same: the system's pseudo files report 0 and
    // hold bytes, which must fail the digest rather than give that of no bytes.
    Deliver(lane, want, lane.Stream->Read(lane.Buffer, want > 0 ? want : 64));
}

void TMd5LaneGroup::Deliver(TLane& lane, int64_t want, int64_t got) {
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
    bool asked = false;
    for (size_t l = 0; l < FLanes.size(); ++l) {
        TLane& lane = FLanes[l];
        if (!lane.Stream || lane.Ended) continue;
        if (lane.Next == lane.Blocks) {
            if (FAhead && FAhead[l].State.load(std::memory_order_relaxed) != NotAhead) {
                TakeAhead(l);
            } else {
                Fill(lane);
            }
            // The lanes that took a buffer wake the reader once for all of them: a wake per
            // lane would put the reader to sleep and wake it again between two of them.
            asked |= AskAhead(l);
        }
        if (lane.Ended) {
            ended |= uint32_t{1} << l;
            continue;
        }
        busy = true;
        count = std::min(count, lane.Blocks - lane.Next);
    }
    if (asked) WakeReader();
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
    if (FAhead) {
        // The stream may go once the read under way is done; what it read is dropped.
        TAhead& ahead = FAhead[static_cast<size_t>(lane)];
        AwaitChange(ahead.State, Wanted);
        ahead.State.store(NotAhead, std::memory_order_relaxed);
    }
    l.Stream = nullptr;
    l.Watch = nullptr;
    l.Failure = nullptr;
    l.Ended = false;
}
