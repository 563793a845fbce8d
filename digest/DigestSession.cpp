#include "DigestSession.h"

#include "Exceptions.h"
#include "FileStream.h"
#include "HashFile.h"
#include "Md5LaneGroup.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace {

// The workers of a session: one per core, as many as there are files at most.
int WorkersFor(int asked, size_t files) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int wanted = asked > 0 ? asked : cores;
    return static_cast<int>(
        std::min<size_t>(static_cast<size_t>(wanted), std::max<size_t>(files, 1)));
}

// The files each worker digests at once, and the lanes transform they go through: its share
// of the drop, up to the lanes of the transform fastest for that many. A worker whose share is
// one file reads it ahead on a thread of its own instead, as a single large file needs.
std::pair<int, const TMd5LanesChoice*> LanesFor(int asked, size_t files, int workers) {
    const size_t share = (files + static_cast<size_t>(workers) - 1) / static_cast<size_t>(workers);
    size_t wanted = std::clamp<size_t>(share, 1, 16);  // no transform has more lanes
    if (asked > 0) wanted = std::min(wanted, static_cast<size_t>(asked));
    const TMd5LanesChoice* lanes = wanted > 1 ? Md5LanesChosen(static_cast<int>(wanted)) : nullptr;
    if (!lanes) return {1, nullptr};
    return {static_cast<int>(std::min(wanted, static_cast<size_t>(lanes->Lanes))), lanes};
}

// The result of file `index`: what `digest` puts in it, or the failure that it throws, an open
// failure told apart.
template <class TDigest>
TFileDigest Settle(size_t index, TDigest digest) {
    TFileDigest result;
    result.Index = index;
    try {
        try {
            digest(result);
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

}  // namespace

// One worker's files in the lanes of a group: each lane holds its file open from the claim
// until the file's last bytes are digested.
class TDigestSession::TLanes {
  public:
    TLanes(TDigestSession& session, std::stop_token stop)
        : FSession(session),
          FStop(std::move(stop)),
          FGroup(*session.FLanesTransform, session.FLanes),
          FFiles(static_cast<size_t>(FGroup.Lanes())) {}

    // Digests files until none is left or a stop is requested; the files still open close as
    // the lanes go.
    void Run() {
        for (;;) {
            if (FStop.stop_requested()) return;
            bool busy = false;
            for (int l = 0; l < FGroup.Lanes(); ++l) busy |= FGroup.Busy(l);
            for (int l = 0; l < FGroup.Lanes(); ++l) {
                // Only a worker with nothing to digest waits for the window to take results.
                while (!FGroup.Busy(l)) {
                    const std::optional<size_t> index = FSession.Claim(FStop, !busy);
                    if (!index) break;
                    busy |= Start(l, *index);
                }
            }
            if (!busy) return;  // every file claimed, or a stop
            const uint32_t ended = FGroup.Step();
            for (int l = 0; l < FGroup.Lanes(); ++l)
                if (ended >> l & 1) End(l);
        }
    }

  private:
    struct TFile {
        size_t Index = 0;
        std::unique_ptr<TFileStream> Stream;
        std::unique_ptr<TByteTap> Tap;
        TDigestWatch Watch;
        std::shared_ptr<const void> Found;  // what the tap maker found out, for the result
    };

    // Opens file `index` into lane `l`. Returns false when the file takes no lane, its result
    // handed out: it cannot be opened, or it has a tap and is digested alone.
    bool Start(int l, size_t index) {
        TFile& file = FFiles[static_cast<size_t>(l)];
        TSlot& slot = FSession.FSlots[index % SlotCount];
        file.Index = index;
        TFileDigest alone = Settle(index, [&](TFileDigest& out) {
            const THold& hold = FSession.FOptions.Hold;
            if (hold) hold(index, FStop);
            if (FStop.stop_requested()) throw EAbort();
            const TNewTap& newTap = FSession.FOptions.NewTap;
            file.Tap = newTap ? newTap(index, file.Found) : nullptr;
            out.Found = file.Found;
            file.Watch = TDigestWatch{FStop, &slot.Size, &slot.Digested, file.Tap.get()};
            if (file.Tap) {
                // A digest beside the MD5 takes a core and a megabyte of its own for a large
                // file: sixteen lanes' taps at once would pass the session's bound on memory,
                // so such a file is read and digested alone, the lanes waiting meanwhile.
                out.Text = HashFile(FSession.FPaths[index], file.Watch);
                out.Extra = file.Tap->Finish();
                return;
            }
            file.Stream = OpenToDigest(FSession.FPaths[index]);
            FGroup.Start(l, *file.Stream, &file.Watch);
        });
        if (FGroup.Busy(l)) return true;
        file = TFile{};
        if (!FStop.stop_requested()) FSession.Publish(slot, std::move(alone));
        return false;
    }

    // Hands out the result of the file whose digest lane `l` ended, having let go of it.
    void End(int l) {
        TFile& file = FFiles[static_cast<size_t>(l)];
        TFileDigest result = Settle(file.Index, [&](TFileDigest& out) {
            out.Found = std::move(file.Found);
            TDigest128 digest{};
            try {
                digest = FGroup.Finish(l);
            } catch (const EReadError&) {
                // The file's own account (a failed read, a change) says more than a short count.
                file.Stream->CheckUnchanged();
                throw;
            }
            // Without a lease nothing held writers off; bytes that changed are no digest.
            file.Stream->CheckUnchanged();
            file.Stream.reset();
            out.Text = TIdHash128::DigestToHex(digest);
        });
        const size_t index = file.Index;
        file = TFile{};
        // A cancelled worker reports nothing more.
        if (!FStop.stop_requested())
            FSession.Publish(FSession.FSlots[index % SlotCount], std::move(result));
    }

    TDigestSession& FSession;
    const std::stop_token FStop;
    TMd5LaneGroup FGroup;
    std::vector<TFile> FFiles;  // by lane
};

TDigestSession::TDigestSession(std::vector<std::string> paths, TReady ready, TOptions options)
    : FPaths(std::move(paths)),
      FReady(std::move(ready)),
      FOptions(std::move(options)),
      FSlots(std::make_unique<TSlot[]>(SlotCount)) {
    const int workers = WorkersFor(FOptions.Workers, FPaths.size());
    // A digest put in place of HashFile takes a file at a time, so its workers do too.
    if (!FOptions.Digest)
        std::tie(FLanes, FLanesTransform) = LanesFor(FOptions.Lanes, FPaths.size(), workers);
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

std::optional<size_t> TDigestSession::Claim(std::stop_token stop, bool wait) {
    std::unique_lock lock(FLock);
    const auto free = [&] {
        return FClaimed >= FPaths.size() || FClaimed < FTakenCount + SlotCount;
    };
    // Once a stop is requested the wait answers whether a file is free: a cancelled worker
    // claims none, so the stop is asked for by name.
    if (wait) FTaken.wait(lock, stop, free);
    if (stop.stop_requested() || FClaimed >= FPaths.size() || !free()) return {};
    const size_t index = FClaimed++;
    // The slot's figures are of a file taken long ago until this one opens.
    FSlots[index % SlotCount].Size.store(0, std::memory_order_relaxed);
    FSlots[index % SlotCount].Digested.store(0, std::memory_order_relaxed);
    return index;
}

void TDigestSession::Publish(TSlot& slot, TFileDigest result) {
    const size_t index = result.Index;
    bool next = false;
    {
        std::lock_guard lock(FLock);
        slot.Result = std::move(result);
        slot.Ready = true;
        next = index == FTakenCount;
    }
    if (next && !FReadyPending.exchange(true)) FReady();
}

void TDigestSession::Work(std::stop_token stop) {
    if (FLanes > 1) {
        TLanes(*this, stop).Run();
        return;
    }
    while (const std::optional<size_t> index = Claim(stop, true)) {
        TSlot& slot = FSlots[*index % SlotCount];
        TFileDigest result = DigestOne(*index, slot, stop);
        if (stop.stop_requested()) return;
        Publish(slot, std::move(result));
    }
}

TFileDigest TDigestSession::DigestOne(size_t index, TSlot& slot, std::stop_token stop) {
    return Settle(index, [&](TFileDigest& result) {
        if (FOptions.Hold) FOptions.Hold(index, stop);
        // A hold that ended for the stop: the file is not opened at all.
        if (stop.stop_requested()) throw EAbort();
        const std::unique_ptr<TByteTap> tap =
            FOptions.NewTap ? FOptions.NewTap(index, result.Found) : nullptr;
        const TDigestWatch watch{stop, &slot.Size, &slot.Digested, tap.get()};
        result.Text = FOptions.Digest ? FOptions.Digest(FPaths[index], watch)
                                      : HashFile(FPaths[index], watch);
        if (tap) result.Extra = tap->Finish();
    });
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
