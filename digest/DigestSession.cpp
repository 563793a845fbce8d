#include "DigestSession.h"

#include "Exceptions.h"
#include "HashFile.h"

#include <algorithm>

namespace {

// The workers of a session: one per core, as many as there are files at most.
int WorkersFor(int asked, size_t files) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int wanted = asked > 0 ? asked : cores;
    return static_cast<int>(
        std::min<size_t>(static_cast<size_t>(wanted), std::max<size_t>(files, 1)));
}

}  // namespace

TDigestSession::TDigestSession(std::vector<std::string> paths, TReady ready, TOptions options)
    : FPaths(std::move(paths)),
      FReady(std::move(ready)),
      FOptions(std::move(options)),
      FSlots(std::make_unique<TSlot[]>(SlotCount)) {
    const int workers = WorkersFor(FOptions.Workers, FPaths.size());
    FWorkers.reserve(static_cast<size_t>(workers));
    try {
        for (int i = 0; i < workers; ++i)
            FWorkers.emplace_back([this, stop = FStop.get_token()] { Work(stop); });
    } catch (...) {
        FStop.request_stop();
        FWorkers.clear();
        throw;
    }
}

TDigestSession::~TDigestSession() {
    FStop.request_stop();
    FWorkers.clear();  // joins
}

void TDigestSession::Cancel() { FStop.request_stop(); }

bool TDigestSession::Done() const {
    std::lock_guard lock(FLock);
    return FTakenCount >= FPaths.size();
}

void TDigestSession::Work(std::stop_token stop) {
    for (;;) {
        size_t index = 0;
        {
            std::unique_lock lock(FLock);
            // Once a stop is requested the wait answers whether a file is free: a cancelled
            // worker claims none, so the stop is asked for by name.
            FTaken.wait(lock, stop, [&] {
                return FClaimed >= FPaths.size() || FClaimed < FTakenCount + SlotCount;
            });
            if (stop.stop_requested() || FClaimed >= FPaths.size()) return;
            index = FClaimed++;
            // The slot's figures are of a file taken long ago until this one opens.
            FSlots[index % SlotCount].Size.store(0, std::memory_order_relaxed);
            FSlots[index % SlotCount].Digested.store(0, std::memory_order_relaxed);
        }
        TSlot& slot = FSlots[index % SlotCount];
        TFileDigest result = DigestOne(index, slot, stop);
        if (stop.stop_requested()) return;
        bool next = false;
        {
            std::lock_guard lock(FLock);
            slot.Result = std::move(result);
            slot.Ready = true;
            next = index == FTakenCount;
        }
        if (next && !FReadyPending.exchange(true)) FReady();
    }
}

TFileDigest TDigestSession::DigestOne(size_t index, TSlot& slot, std::stop_token stop) {
    TFileDigest result;
    result.Index = index;
    try {
        try {
            if (FOptions.Hold) FOptions.Hold(index, stop);
            // A hold that ended for the stop: the file is not opened at all.
            if (stop.stop_requested()) throw EAbort();
            const std::unique_ptr<TByteTap> tap =
                FOptions.NewTap ? FOptions.NewTap(index) : nullptr;
            const TDigestWatch watch{stop, &slot.Size, &slot.Digested, tap.get()};
            result.Text = FOptions.Digest ? FOptions.Digest(FPaths[index], watch)
                                          : HashFile(FPaths[index], watch);
            if (tap) result.Extra = tap->Finish();
        } catch (...) {
            RethrowAsException(std::current_exception());
        }
    } catch (const EDigestOpenError&) {
        result.Outcome = TFileDigest::TOutcome::OpenFailed;
        result.Failure = std::current_exception();
    } catch (...) {
        result.Outcome = TFileDigest::TOutcome::Failed;
        result.Failure = std::current_exception();
    }
    return result;
}

bool TDigestSession::WatchForNext() {
    // Cleared before looking, so that a result that turns ready after the look is announced.
    FReadyPending.store(false);
    std::lock_guard lock(FLock);
    if (FStop.stop_requested() || FTakenCount >= FPaths.size()) return false;
    return FSlots[FTakenCount % SlotCount].Ready;
}

std::optional<TFileDigest> TDigestSession::TakeNext() {
    std::optional<TFileDigest> taken;
    {
        std::lock_guard lock(FLock);
        if (FStop.stop_requested() || FTakenCount >= FPaths.size()) return taken;
        TSlot& slot = FSlots[FTakenCount % SlotCount];
        if (!slot.Ready) return taken;
        taken = std::move(slot.Result);
        slot.Result = TFileDigest{};
        slot.Ready = false;
        ++FTakenCount;
    }
    FTaken.notify_all();
    return taken;
}

TDigestSession::TProgress TDigestSession::NextProgress() const {
    size_t next = 0;
    {
        std::lock_guard lock(FLock);
        if (FTakenCount >= FPaths.size()) return {};
        next = FTakenCount;
    }
    const TSlot& slot = FSlots[next % SlotCount];
    return {slot.Digested.load(std::memory_order_relaxed),
            slot.Size.load(std::memory_order_relaxed)};
}
