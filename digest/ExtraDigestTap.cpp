#include "digest/ExtraDigestTap.h"

#include "digest/ExtraDigests.h"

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

struct TExtraDigestTap::TImpl {
    explicit TImpl(TDigestKinds kinds) : Digests(kinds) {}

    // Hands the second core the bytes at `bytes`, a buffer at a time.
    void Hand(const unsigned char* bytes, size_t count) {
        while (count > 0) {
            std::unique_lock lock(Lock);
            Changed.wait(lock, [&] { return Given - Digested < BufferCount || Failure; });
            if (Failure) std::rethrow_exception(Failure);
            const size_t slot = Given % BufferCount;
            // The slot's buffer is the reader's alone until it is given: no lock needed to fill it.
            lock.unlock();
            const size_t piece = std::min(count, BufferSize - Filling);
            std::memcpy(Memory.get() + slot * BufferSize + Filling, bytes, piece);
            Filling += piece;
            bytes += piece;
            count -= piece;
            if (Filling == BufferSize) Give();
        }
    }

    // Gives the buffer being filled to the second core.
    void Give() {
        std::lock_guard lock(Lock);
        Counts[Given % BufferCount] = Filling;
        ++Given;
        Filling = 0;
        Changed.notify_all();
    }

    // The second core's loop: digests each buffer given, in order, until Finish or a stop.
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

    TExtraDigests Digests;
    size_t Inline = 0;  // bytes digested on the reader's thread so far

    // From InlineSize on: the buffers, the second core, and what they share under Lock.
    std::unique_ptr<unsigned char[], TFreeBuffers> Memory;
    size_t Filling = 0;  // bytes in the buffer being filled, the reader's alone
    std::mutex Lock;
    std::condition_variable_any Changed;
    std::array<size_t, BufferCount> Counts{};  // the bytes in each buffer given
    uint64_t Given = 0;                        // buffers given so far
    uint64_t Digested = 0;                     // of those, the ones digested
    bool Finishing = false;
    std::exception_ptr Failure;
    std::jthread Worker;  // last: stopped and joined before the rest goes
};

TExtraDigestTap::TExtraDigestTap(TDigestKinds kinds) : FImpl(std::make_unique<TImpl>(kinds)) {}

TExtraDigestTap::~TExtraDigestTap() = default;

void TExtraDigestTap::Feed(const unsigned char* bytes, size_t count) {
    TImpl& f = *FImpl;
    if (!f.Memory) {
        const size_t now = std::min(count, InlineSize - f.Inline);
        f.Digests.Update(bytes, now);
        f.Inline += now;
        bytes += now;
        count -= now;
        if (count == 0) return;
        f.Memory.reset(new (BufferAlignment) unsigned char[BufferCount * BufferSize]);
        f.Worker = std::jthread([&f](std::stop_token stop) { f.Digest(stop); });
    }
    f.Hand(bytes, count);
}

TDigestTexts TExtraDigestTap::Finish() {
    TImpl& f = *FImpl;
    if (f.Memory) {
        if (f.Filling > 0) f.Give();
        {
            std::lock_guard lock(f.Lock);
            f.Finishing = true;
            f.Changed.notify_all();
        }
        f.Worker.join();
        if (f.Failure) std::rethrow_exception(f.Failure);
    }
    TDigestTexts texts;
    f.Digests.Finish(texts);
    return texts;
}
