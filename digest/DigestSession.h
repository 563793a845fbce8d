// The digest session: the files of one drop (or the one file of Open File) digested on worker
// threads, as many as the files make worth it and at most one per core, each digesting several
// files at once in the lanes of a multi-buffer transform when the drop has files enough, their
// results handed out strictly in drop order.
#pragma once

#include "digest/DigestWatch.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

struct TMd5LanesChoice;

// What became of one file of a session.
struct TFileDigest {
    enum class TOutcome {
        Digest,      // Text holds the 32 upper-case hexadecimal digits
        OpenFailed,  // the file could not be opened (EDigestOpenError in Failure)
        Failed,      // any other failure, in Failure
    };
    size_t Index = 0;  // the file's place in the session
    TOutcome Outcome = TOutcome::Digest;
    std::string Text;
    TDigestTexts Extra;  // the digests the session's tap made beside the MD5; all "" without one
    std::exception_ptr Failure;
    // What the session's tap maker found out about the file on the worker (TNewTap), handed over
    // with its result so that the owner's thread need not look again; nullptr for nothing.
    std::shared_ptr<const void> Found;
};

// The wake-up handshake between the workers and the thread that owns the session (the window's):
// - A worker that stores the result TakeNext hands out next calls TReady, on its own thread, if
//   the owner asked for it: once at the start, then once per WatchForNext. TReady must not block
//   nor call back into the session; it only posts a call to the owner's thread.
// - That call takes results with TakeNext until it gives nothing, then asks again with
//   WatchForNext; when that says the next result is already ready, no call will come for it, so
//   it takes again at once. An owner that looks again soon anyway (results coming thick and
//   fast) need not ask, and is spared a call per result.
// - Asked or not, a worker calls TReady once the last result is stored, so that an owner that
//   looks again only in a while shows the end at once, and when half the results that may wait
//   are waiting, before the workers must wait for the owner.
// - A TReady call may still come after a Cancel, and until the session is destroyed: an owner
//   that gives the session up first cuts what TReady posts to (the drop presenter's wake), so a
//   late call reaches nobody.
//
// Workers claim files by an atomic cursor and hand results over through their slots, so no lock
// is taken and no thread woken per file; a worker waits only when the results waiting reach the
// bound, and the owner wakes it once a batch of them has been taken.
class TDigestSession {
  public:
    // Called on a worker thread when the next result is ready, as the handshake above says.
    using TReady = std::function<void()>;
    // Makes the tap of one file (nullptr for none), on the worker that digests it, before the
    // file is opened. What it found out on the way (what the lists beside the file expect of
    // it, say) it may leave in `found`, which comes with the file's result (TFileDigest::Found):
    // a look that can wait for a read is then made on the worker, never on the owner's thread.
    using TNewTap =
        std::function<std::unique_ptr<TByteTap>(size_t index, std::shared_ptr<const void>& found)>;
    // Runs on the worker before file `index` is opened: where tests hold a file back. It
    // should return once `stop` is requested. A worker digesting in lanes runs it between two
    // steps of the files it already has, which wait meanwhile: a hold that waits for another
    // file of the same worker never ends (Lanes = 1 keeps one file per worker).
    using THold = std::function<void(size_t index, std::stop_token stop)>;
    // Digests the file at `path` on the worker in place of HashFile, as HashFile does: where
    // tests put a stream whose read blocks until released, as a stalled network share's does.
    using TDigestFile = std::function<std::string(const std::string& path, const TDigestWatch&)>;

    struct TOptions {
        // 0: as many as the files make worth it, at most one per core and one per file: a few
        // to start with, and one more each time a worker opens a file large enough to keep a
        // core busy while files remain. Otherwise this many from the start (at most one per
        // file).
        int Workers = 0;
        // Files each worker digests at once, one per lane of the multi-buffer transform: 0 for
        // as many as the transform has and the drop fills, 1 for one file at a time (the only
        // way on a CPU without such a transform). A file that gets a tap is digested alone.
        int Lanes = 0;
        TNewTap NewTap;
        THold Hold;
        TDigestFile Digest;  // HashFile when empty; when given, one file at a time
    };

    // Starts digesting `paths` (bytes, handed to the system unchanged), in their order, each
    // held against writers exactly while it is read. Throws std::system_error when no worker
    // can be started; std::bad_alloc when memory runs out.
    TDigestSession(std::vector<std::string> paths, TReady ready, TOptions options);
    TDigestSession(std::vector<std::string> paths, TReady ready)
        : TDigestSession(std::move(paths), std::move(ready), TOptions{}) {}
    // Cancels what is left and waits for the workers (see Cancel).
    ~TDigestSession();
    TDigestSession(const TDigestSession&) = delete;
    TDigestSession& operator=(const TDigestSession&) = delete;

    // Returns the next result in the order of the paths when it is ready, else nothing; also
    // nothing once every result was taken or the session was cancelled. Never blocks for a
    // digest. Never throws.
    std::optional<TFileDigest> TakeNext();
    // Asks for a ready call when the next result becomes ready. Returns true when it already
    // is: take it, as no call may come for it. Never throws.
    bool WatchForNext();
    // True once every result has been taken. Never throws.
    bool Done() const;
    // Returns the number of paths. Never throws.
    size_t Count() const { return FPaths.size(); }
    // Returns the number of workers started so far. Never throws.
    int Workers() const { return FWorkerCount.load(std::memory_order_relaxed); }

    // How far the file that TakeNext hands out next has come: bytes digested and its size,
    // both 0 until it is opened. Never throws.
    struct TProgress {
        int64_t Digested = 0;
        int64_t Size = 0;
    };
    TProgress NextProgress() const;

    // Stops every worker: each ends its file within a few milliseconds, lets go of it and
    // reports nothing more. Returns at once; the destructor waits for them. Never throws.
    void Cancel();

    // Files that may be claimed but not yet taken: past this many the workers wait for the
    // window, so memory stays the same whatever the drop holds (a slot is about 128 bytes).
    // Large enough that a long file at the head of the drop does not idle the other workers
    // for many small files behind it, and that small files keep the workers busy between two
    // looks of the window.
    static constexpr size_t SlotCount = 1024;

  private:
    // A worker waiting for room is woken once this many more results were taken, not for
    // each: then it has files enough to claim that its wake-up costs nothing beside them.
    static constexpr size_t RoomBatch = 64;
    static_assert(SlotCount % RoomBatch == 0);

    // One file in flight or waiting to be taken; file i uses slot i % SlotCount. Apart on
    // cache lines, as each worker writes its progress often.
    struct alignas(64) TSlot {
        std::atomic<int64_t> Size{0};
        std::atomic<int64_t> Digested{0};
        std::atomic<bool> Ready{false};
        TFileDigest Result;  // the worker's until Ready, then the owner's
    };

    class TLanes;

    void Work(std::stop_token stop);
    // Starts one more worker, unless the session has its most or is stopping; a worker that
    // cannot be had is done without. Throws std::system_error (no thread) or std::bad_alloc for
    // the first worker only.
    void AddWorker();
    // Starts another worker when the file just opened, of `size` bytes, keeps this one busy
    // long enough to be worth it and files remain to be claimed.
    void GrowFor(int64_t size);
    // Claims the next file, when one is left and the bound allows, waiting for the bound when
    // `wait`. Nothing once a stop is requested.
    std::optional<size_t> Claim(std::stop_token stop, bool wait);
    // Waits until the bound lets file `next` be claimed, or a stop is requested.
    void WaitForRoom(const std::stop_token& stop, size_t next);
    // Hands out the result of the file in `slot`.
    void Publish(TSlot& slot, TFileDigest result);
    TFileDigest DigestOne(size_t index, TSlot& slot, std::stop_token stop);

    const std::vector<std::string> FPaths;
    const TReady FReady;
    const TOptions FOptions;
    std::unique_ptr<TSlot[]> FSlots;
    int FLanes = 1;           // files per worker at once
    bool FReadAhead = false;  // each worker's lanes read ahead on a thread of their own
    const TMd5LanesChoice* FLanesTransform = nullptr;  // theirs when more than one
    int FMostWorkers = 1;
    bool FGrow = false;  // workers are added as large files are opened

    // Each on a cache line of its own: the workers write the cursor and the count stored, the
    // owner the count taken.
    alignas(64) std::atomic<size_t> FNext{0};        // the next file to claim
    alignas(64) std::atomic<size_t> FStored{0};      // results stored, taken or not
    alignas(64) std::atomic<size_t> FTakenCount{0};  // results handed out; the owner writes it
    std::atomic<bool> FReadyPending{false};  // a ready call was made and not asked for again
    alignas(64) std::atomic<bool> FRoomWanted{false};  // a worker waits for room
    std::atomic<uint32_t> FRoomChanged{0};  // moved on to wake workers that wait for room

    std::stop_source FStop;
    // Wakes the workers waiting for room when the session stops.
    struct TWakeWaiting {
        TDigestSession* Session;
        void operator()() const noexcept;
    };
    std::stop_callback<TWakeWaiting> FWakeOnStop;
    std::mutex FWorkersLock;  // taken to start a worker and to end them all
    std::atomic<int> FWorkerCount{0};
    std::vector<std::jthread> FWorkers;  // under FWorkersLock; last, they start once all is set
};
