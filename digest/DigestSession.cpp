#include "digest/DigestSession.h"

#include "digest/HashFile.h"
#include "digest/Md5LaneGroup.h"
#include "platform/Cores.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace {

// The workers a session may have: one per core it may run on, or as many as asked, and as many
// as there are files at most.
int MostWorkersFor(int asked, size_t files) {
    const int wanted = asked > 0 ? asked : UsableCores();
    return static_cast<int>(
        std::min<size_t>(static_cast<size_t>(wanted), std::max<size_t>(files, 1)));
}

// Workers that a session of its own choosing starts with. Measured on a drop of 2,000 cached
// files of 0 to 8 KiB onto the window on 15 cores: two took two thirds of the time of one, the
// window then taking the results as fast as they come; three or four were no faster, and from
// six on the drop took longer, the workers meeting in the kernel (the file table, the leases).
constexpr int FirstWorkers = 2;
// A file from this size on keeps a worker busy for a millisecond or more, far longer than
// starting another worker takes: a session of its own choosing then starts one more while files
// remain, so large files go side by side on every core.
constexpr int64_t GrowFrom = 512 * 1024;

// A worker of more lanes than this fills the rest only while the files it opens are of GrowFrom
// or more: small files end a step (it lasts until one lane's file ends) every few blocks, where
// the wider transform gains nothing and the steps cost more (measured on 2,000 cached files of
// 0 to 8 KiB on two cores: the session alone in two workers of 32 lanes took a fifth more
// processor time than in two of 16, and no more once these took the small files).
constexpr int LanesForSmallFiles = 16;

// From this many cores on, the workers of a drop whose files outnumber the cores read their
// lanes ahead, each beside a reader of its own: a worker that reads for itself waits for each
// read, its lanes idle meanwhile. Measured on 64 cached files of 16 MiB on 15 cores (AVX-512,
// other builds running): seven workers of ten lanes, each beside its reader, took 54 to 67 ms
// where eight of eight lanes reading for themselves took 72 to 80 ms; eight of eight with
// readers took longer than seven of ten, sixteen threads slowing each other, and four of
// sixteen lanes left their readers behind. With fewer cores the readers would take the
// workers' own.
constexpr int ReadAheadFromCores = 4;

// The lanes a worker of the session's own choosing takes at most on `cores` cores. Below
// ReadAheadFromCores the workers read for themselves and the transform's work per byte bounds a
// drop of large files: up to 32, the transform of two sets of sixteen digesting 1.8 times the
// bytes of one set on a core (64 cached files of 16 MiB on two cores: 87 ms where two workers
// of sixteen lanes took 118). From there on, up to sixteen: there each file's lane, not the
// cores, bounds such a drop (a lane digests 11% slower in two sets), and a reader beside a
// worker of 32 lanes could not keep up with it (a core reads about as fast as sixteen lanes
// digest), its spare buffers doubled too.
int MostLanesFor(int cores) { return cores < ReadAheadFromCores ? 32 : 16; }

// The files each worker digests at once, and the lanes transform they go through: its share
// of the drop among `workers`, up to the lanes of the transform fastest for that many, or with
// `fill` all that transform's lanes: its call costs the same however many of them hold a file,
// so workers that fill them take the same time as more with fewer files each, and less of the
// processor (measured on 64 cached files of 16 MiB on 15 cores: eight workers of eight lanes
// took the time of fifteen of five, and two thirds of their processor time). A worker whose
// share is one file reads it ahead on a thread of its own instead, as a single large file needs.
// Of its own choosing, a worker takes `most` lanes at most; asked, up to 32, the most of any
// transform.
std::pair<int, const TMd5LanesChoice*> LanesFor(int asked, size_t files, int workers, bool fill,
                                                int most) {
    const size_t share = (files + static_cast<size_t>(workers) - 1) / static_cast<size_t>(workers);
    size_t wanted = std::clamp<size_t>(share, 1, static_cast<size_t>(asked > 0 ? 32 : most));
    if (asked > 0) wanted = std::min(wanted, static_cast<size_t>(asked));
    const TMd5LanesChoice* lanes = wanted > 1 ? Md5LanesChosen(static_cast<int>(wanted)) : nullptr;
    if (!lanes) return {1, nullptr};
    if (fill && asked <= 0) return {lanes->Lanes, lanes};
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
          FFiles(static_cast<size_t>(session.FLanes)),
          FGroup(*session.FLanesTransform, session.FLanes, TMd5LaneGroup::DefaultBufferSize,
                 session.FReadAhead) {}

    // Digests files until none is left or a stop is requested; the files still open close as
    // the lanes go.
    void Run() {
        for (;;) {
            if (FStop.stop_requested()) return;
            bool busy = false;
            for (int l = 0; l < FGroup.Lanes(); ++l) busy |= FGroup.Busy(l);
            for (int l = 0; l < FGroup.Lanes(); ++l) {
                if (l >= LanesForSmallFiles && !FLarge) break;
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
                std::unique_ptr<TFileStream> stream = OpenToDigest(FSession.FPaths[index]);
                FSession.GrowFor(stream->Size());
                out.Text = HashOpened(std::move(stream), file.Watch);
                out.Extra = file.Tap->Finish();
                return;
            }
            file.Stream = OpenToDigest(FSession.FPaths[index]);
            FLarge = file.Stream->Size() >= GrowFrom;
            FSession.GrowFor(file.Stream->Size());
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
    bool FLarge = false;        // the file opened last is of GrowFrom or more
    std::vector<TFile> FFiles;  // by lane; they outlast the group, which may be reading them
    TMd5LaneGroup FGroup;
};

TDigestSession::TDigestSession(std::vector<std::string> paths, TReady ready, TOptions options)
    : FPaths(std::move(paths)),
      FReady(std::move(ready)),
      FOptions(std::move(options)),
      FSlots(std::make_unique<TSlot[]>(SlotCount)),
      FMostWorkers(MostWorkersFor(FOptions.Workers, FPaths.size())),
      FGrow(FOptions.Workers <= 0),
      FWakeOnStop(FStop.get_token(), TWakeWaiting{this}) {
    // A digest put in place of HashFile takes a file at a time, so its workers do too. The
    // lanes are shared out as if every worker ran: a drop of large files soon has them all.
    // Workers of its own choosing are no more than fill their lanes, but for the first ones.
    // Where files outnumber the cores and cores are many, those workers read ahead instead,
    // each on a core of its own beside its worker, so they are planned as half the cores.
    const int cores = UsableCores();
    const bool planAhead =
        FGrow && cores >= ReadAheadFromCores && FPaths.size() > static_cast<size_t>(FMostWorkers);
    if (!FOptions.Digest)
        std::tie(FLanes, FLanesTransform) =
            LanesFor(FOptions.Lanes, FPaths.size(), planAhead ? cores / 2 : FMostWorkers,
                     FGrow && !planAhead, MostLanesFor(cores));
    if (FGrow && FLanes > 1) {
        const auto filling = static_cast<int>((FPaths.size() + static_cast<size_t>(FLanes) - 1) /
                                              static_cast<size_t>(FLanes));
        FMostWorkers = std::min(FMostWorkers, std::max(filling, FirstWorkers));
    }
    FReadAhead = FLanes > 1 && cores >= ReadAheadFromCores && 2 * FMostWorkers <= cores;
    FWorkers.reserve(static_cast<size_t>(FMostWorkers));
    const int first = FGrow ? std::min(FirstWorkers, FMostWorkers) : FMostWorkers;
    try {
        for (int i = 0; i < first; ++i) AddWorker();
    } catch (...) {
        FStop.request_stop();
        FWorkers.clear();
        throw;
    }
}

TDigestSession::~TDigestSession() {
    FStop.request_stop();
    // No worker starts once the stop is asked; those that run are joined outside the lock, which
    // a worker may ask for meanwhile.
    std::vector<std::jthread> workers;
    {
        std::lock_guard lock(FWorkersLock);
        workers = std::move(FWorkers);
    }
    workers.clear();
}

void TDigestSession::TWakeWaiting::operator()() const noexcept {
    Session->FRoomChanged.fetch_add(1);
    Session->FRoomChanged.notify_all();
}

void TDigestSession::AddWorker() {
    std::lock_guard lock(FWorkersLock);
    if (FStop.stop_requested() || static_cast<int>(FWorkers.size()) >= FMostWorkers) return;
    try {
        FWorkers.emplace_back([this, stop = FStop.get_token()] { Work(stop); });
    } catch (...) {
        // Those that run digest every file all the same.
        if (FWorkers.empty()) throw;
        return;
    }
    FWorkerCount.store(static_cast<int>(FWorkers.size()), std::memory_order_relaxed);
}

void TDigestSession::GrowFor(int64_t size) {
    if (!FGrow || size < GrowFrom) return;
    if (FWorkerCount.load(std::memory_order_relaxed) >= FMostWorkers) return;
    if (FNext.load(std::memory_order_relaxed) >= FPaths.size()) return;
    AddWorker();
}

void TDigestSession::Cancel() { FStop.request_stop(); }

bool TDigestSession::Done() const {
    return FTakenCount.load(std::memory_order_relaxed) >= FPaths.size();
}

std::optional<size_t> TDigestSession::Claim(std::stop_token stop, bool wait) {
    size_t next = FNext.load(std::memory_order_relaxed);
    for (;;) {
        // A cancelled worker claims none.
        if (stop.stop_requested() || next >= FPaths.size()) return {};
        // The slot of file `next` is free once the result SlotCount before it was taken; that
        // take, seen here, also hands the slot over with all that the owner did to it.
        if (next >= FTakenCount.load(std::memory_order_acquire) + SlotCount) {
            if (!wait) return {};
            WaitForRoom(stop, next);
            next = FNext.load(std::memory_order_relaxed);
            continue;
        }
        if (FNext.compare_exchange_weak(next, next + 1, std::memory_order_relaxed)) break;
    }
    // The slot's figures are of a file taken long ago until this one opens.
    FSlots[next % SlotCount].Size.store(0, std::memory_order_relaxed);
    FSlots[next % SlotCount].Digested.store(0, std::memory_order_relaxed);
    return next;
}

void TDigestSession::WaitForRoom(const std::stop_token& stop, size_t next) {
    // Said before looking, so that a take after the look wakes this worker (TakeNext looks at
    // it after counting the take); both in one order for every thread.
    FRoomWanted.store(true);
    const uint32_t changed = FRoomChanged.load();
    if (stop.stop_requested() || next < FTakenCount.load() + SlotCount) return;
    FRoomChanged.wait(changed);
}

void TDigestSession::Publish(TSlot& slot, TFileDigest result) {
    const size_t index = result.Index;
    slot.Result = std::move(result);
    // Stored before the owner's count is looked at, and its asking cleared before it looks at
    // the slot (WatchForNext): one of the two sees the other, so a next result is never missed.
    slot.Ready.store(true);
    const size_t stored = FStored.fetch_add(1) + 1;
    const size_t taken = FTakenCount.load();
    const bool next = index == taken && !FReadyPending.exchange(true);
    // The end, or half the bound waiting: worth a call whether the owner asked or not.
    if (next || stored == FPaths.size() || stored - taken == SlotCount / 2) FReady();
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
        if (FOptions.Digest) {
            result.Text = FOptions.Digest(FPaths[index], watch);
        } else {
            std::unique_ptr<TFileStream> stream = OpenToDigest(FPaths[index]);
            GrowFor(stream->Size());
            result.Text = HashOpened(std::move(stream), watch);
        }
        if (tap) result.Extra = tap->Finish();
    });
}

bool TDigestSession::WatchForNext() {
    // Cleared before looking, so that a result that turns ready after the look is announced.
    FReadyPending.store(false);
    const size_t taken = FTakenCount.load(std::memory_order_relaxed);
    if (FStop.stop_requested() || taken >= FPaths.size()) return false;
    return FSlots[taken % SlotCount].Ready.load();
}

std::optional<TFileDigest> TDigestSession::TakeNext() {
    std::optional<TFileDigest> taken;
    const size_t next = FTakenCount.load(std::memory_order_relaxed);
    if (FStop.stop_requested() || next >= FPaths.size()) return taken;
    TSlot& slot = FSlots[next % SlotCount];
    if (!slot.Ready.load(std::memory_order_acquire)) return taken;
    taken = std::move(slot.Result);
    slot.Result = TFileDigest{};
    slot.Ready.store(false, std::memory_order_relaxed);
    // Counted before looking for a worker that waits for room (WaitForRoom); the count also
    // hands the emptied slot to the worker that claims it next.
    FTakenCount.store(next + 1);
    if ((next + 1) % RoomBatch == 0 && FRoomWanted.load() && FRoomWanted.exchange(false)) {
        FRoomChanged.fetch_add(1);
        FRoomChanged.notify_all();
    }
    return taken;
}

TDigestSession::TProgress TDigestSession::NextProgress() const {
    const size_t next = FTakenCount.load(std::memory_order_relaxed);
    if (next >= FPaths.size()) return {};
    const TSlot& slot = FSlots[next % SlotCount];
    return {slot.Digested.load(std::memory_order_relaxed),
            slot.Size.load(std::memory_order_relaxed)};
}
