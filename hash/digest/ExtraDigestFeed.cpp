#include "ExtraDigestFeed.h"

#include "ExtraDigests.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <stop_token>
#include <thread>

namespace {

// Buffers between the reader and the second core: enough that neither waits on the other's
// hiccups, 1 MiB in all.
constexpr size_t BufferCount = 4;

constexpr std::align_val_t BufferAlignment{64};

struct TFreeBuffers {
    void operator()(unsigned char* memory) const { ::operator delete[](memory, BufferAlignment); }
};

}  // namespace

struct TExtraDigestFeed::TImpl {
    explicit TImpl(TDigestKinds kinds, bool threaded)
        : Digests(kinds),
          Threaded(threaded),
          Memory(new (BufferAlignment) unsigned char[(threaded ? BufferCount : 1) * BufferSize]) {
        if (Threaded) Worker = std::jthread([this](std::stop_token stop) { Digest(stop); });
    }

    // The second core's loop: digests each buffer fed, in order, until Finish or a stop.
    void Digest(std::stop_token stop) {
        std::unique_lock lock(Lock);
        for (;;) {
            if (!Changed.wait(lock, stop, [&] { return Digested < Given || Finishing; })) return;
            if (Digested == Given) return;  // finishing, and all is done
            const size_t slot = Digested % BufferCount;
            lock.unlock();
            try {
                Digests.Update(Memory.get() + slot * BufferSize, Counts[slot]);
            } catch (...) {
                lock.lock();
                Failure = std::current_exception();
                Changed.notify_all();
                return;
            }
            lock.lock();
            ++Digested;
            Changed.notify_all();
        }
    }

    // Rethrows the second core's failure, if it had one. Call with Lock held.
    void ThrowFailure() const {
        if (Failure) std::rethrow_exception(Failure);
    }

    TExtraDigests Digests;
    const bool Threaded;
    std::unique_ptr<unsigned char[], TFreeBuffers> Memory;

    std::mutex Lock;
    std::condition_variable_any Changed;
    std::array<size_t, BufferCount> Counts{};  // the bytes in each buffer given
    uint64_t Given = 0;                        // buffers handed on so far
    uint64_t Digested = 0;                     // of those, the ones digested
    bool Finishing = false;
    std::exception_ptr Failure;
    std::jthread Worker;  // last: stopped and joined before the rest goes
};

TExtraDigestFeed::TExtraDigestFeed(TDigestKinds kinds, int64_t size)
    : FImpl(std::make_unique<TImpl>(kinds, size >= ThreadedSize)) {}

TExtraDigestFeed::~TExtraDigestFeed() = default;

unsigned char* TExtraDigestFeed::Buffer() {
    TImpl& f = *FImpl;
    if (!f.Threaded) return f.Memory.get();
    std::unique_lock lock(f.Lock);
    f.Changed.wait(lock, [&] { return f.Given - f.Digested < BufferCount || f.Failure; });
    f.ThrowFailure();
    return f.Memory.get() + (f.Given % BufferCount) * BufferSize;
}

void TExtraDigestFeed::Fed(size_t count) {
    TImpl& f = *FImpl;
    if (!f.Threaded) {
        f.Digests.Update(f.Memory.get(), count);
        return;
    }
    std::lock_guard lock(f.Lock);
    f.ThrowFailure();
    f.Counts[f.Given % BufferCount] = count;
    ++f.Given;
    f.Changed.notify_all();
}

void TExtraDigestFeed::Feed(const unsigned char* bytes, size_t count) {
    while (count > 0) {
        const size_t piece = std::min(count, BufferSize);
        std::memcpy(Buffer(), bytes, piece);
        Fed(piece);
        bytes += piece;
        count -= piece;
    }
}

void TExtraDigestFeed::Finish(TDigestTexts& texts) {
    TImpl& f = *FImpl;
    if (f.Threaded) {
        {
            std::lock_guard lock(f.Lock);
            f.Finishing = true;
            f.Changed.notify_all();
        }
        f.Worker.join();
        f.ThrowFailure();
    }
    f.Digests.Finish(texts);
}
