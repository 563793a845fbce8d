// The digest session: the files of one drop (or the one file of Open File) digested on worker
// threads, one per core, each digesting several files at once in the lanes of a multi-buffer
// transform when the drop has files enough, their results handed out strictly in drop order.
#pragma once

#include "DigestWatch.h"

#include <atomic>
#include <condition_variable>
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
// - A TReady call may still come after a Cancel, and until the session is destroyed: an owner
//   that gives the session up first cuts what TReady posts to (the drop presenter's wake), so a
//   late call reaches nobody.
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
        int Workers = 0;  // 0: one per core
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

  private:
    // Files that may be done but not yet taken: past this many the workers wait for the
    // window, so memory stays the same whatever the drop holds (a slot is about 128 bytes).
    // Large enough that a long file at the head of the drop does not idle the other workers
    // for many small files behind it, and that small files keep the workers busy between two
    // looks of the window.
    static constexpr size_t SlotCount = 1024;

    // One file in flight or waiting to be taken; file i uses slot i % SlotCount. Apart on
    // cache lines, as each worker writes its progress often.
    struct alignas(64) TSlot {
        std::atomic<int64_t> Size{0};
        std::atomic<int64_t> Digested{0};
        bool Ready = false;  // under FLock
        TFileDigest Result;  // under FLock once Ready
    };

    class TLanes;

    void Work(std::stop_token stop);
    // Claims the next file, when one is left and the bound allows, waiting for the bound when
    // `wait`. Nothing once a stop is requested.
    std::optional<size_t> Claim(std::stop_token stop, bool wait);
    // Hands out the result of the file in `slot`.
    void Publish(TSlot& slot, TFileDigest result);
    TFileDigest DigestOne(size_t index, TSlot& slot, std::stop_token stop);

    const std::vector<std::string> FPaths;
    const TReady FReady;
    const TOptions FOptions;
    std::unique_ptr<TSlot[]> FSlots;
    int FLanes = 1;                                    // files per worker at once
    const TMd5LanesChoice* FLanesTransform = nullptr;  // theirs when more than one

    mutable std::mutex FLock;
    std::condition_variable_any FTaken;      // a result was taken: a worker may claim another file
    size_t FClaimed = 0;                     // files that workers have started, under FLock
    size_t FTakenCount = 0;                  // results handed out; written under FLock
    std::atomic<bool> FReadyPending{false};  // a ready call was made and not asked for again

    std::stop_source FStop;
    std::vector<std::jthread> FWorkers;  // last: they start once everything above is in place
};
