// The reaper: destroys the digest sessions that the window gives up, and the reads of checksum
// lists, on a thread of its own, so that the window never waits for a worker, not even one
// blocked in a read of a stalled file.
#pragma once

#include "digest/DigestSession.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

class TSessionReaper {
  public:
    // Starts the reaper's thread. Throws std::system_error when no thread can be had.
    TSessionReaper();
    // Destroys every session handed over and waits until they are gone: at most as long as
    // the slowest read of their workers. Never throws.
    ~TSessionReaper();
    TSessionReaper(const TSessionReaper&) = delete;
    TSessionReaper& operator=(const TSessionReaper&) = delete;

    // Cancels `session` and takes it over; returns at once. Never throws but for memory.
    void Reap(std::unique_ptr<TDigestSession> session);
    // Takes over `gone` (nothing when null), whose destruction may wait for a read, and destroys
    // it on the reaper's thread; returns at once. Never throws but for memory.
    void Reap(std::shared_ptr<void> gone);
    // Returns once every session handed over so far is gone. Never throws.
    void Wait();

  private:
    void Run(std::stop_token stop);

    std::mutex FLock;
    std::condition_variable_any FChanged;
    std::deque<std::shared_ptr<void>> FSessions;  // handed over, not yet destroyed
    bool FDestroying = false;                     // the thread destroys one
    std::jthread FThread;  // last: it starts once everything above is in place
};

// The program's reaper, made on first use. The program waits for it before it ends: its
// sessions' workers may still use what the program's exit takes down. Never throws but as
// TSessionReaper's constructor does.
TSessionReaper& SessionReaper();
