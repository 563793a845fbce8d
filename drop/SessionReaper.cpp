/*
 * Queues what is handed over and destroys it one at a time, in order, on a single thread. The lock
 * guards only the queue and the flag, never a destruction, so handing over stays quick.
 */
#include "drop/SessionReaper.h"

#include <utility>

TSessionReaper::TSessionReaper() : FThread([this](std::stop_token stop) { Run(stop); }) {}

TSessionReaper::~TSessionReaper() {
    FThread.request_stop();
    FThread.join();
}

void TSessionReaper::Reap(std::unique_ptr<TDigestSession> session) {
    if (!session) return;
    session->Cancel();
    Reap(std::shared_ptr<void>(std::move(session)));
}

void TSessionReaper::Reap(std::shared_ptr<void> gone) {
    if (!gone) return;
    {
        std::lock_guard lock(FLock);
        FSessions.push_back(std::move(gone));
    }
    FChanged.notify_all();
}

void TSessionReaper::Wait() {
    std::unique_lock lock(FLock);
    // The queue is already empty while the last session is still being destroyed, hence the flag.
    FChanged.wait(lock, [&] { return FSessions.empty() && !FDestroying; });
}

void TSessionReaper::Run(std::stop_token stop) {
    std::unique_lock lock(FLock);
    for (;;) {
        // A stop ends the thread only once every session handed over is gone.
        FChanged.wait(lock, stop, [&] { return !FSessions.empty(); });
        if (FSessions.empty()) return;
        std::shared_ptr<void> session = std::move(FSessions.front());
        FSessions.pop_front();
        FDestroying = true;
        // Unlocked for the destruction, which may block for long: Reap can go on queuing
        // meanwhile.
        lock.unlock();
        session.reset();  // waits for its workers
        lock.lock();
        FDestroying = false;
        FChanged.notify_all();
    }
}

TSessionReaper& SessionReaper() {
    static TSessionReaper reaper;
    return reaper;
}
