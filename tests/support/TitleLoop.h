// A program's message loop in small, for the tests of published titles: the listener's thread
// says that requests wait, and the test's thread waits for that before it takes them in.
#pragma once

#include "platform/TopWindows.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

class TTitleLoop {
  public:
    // What the listener calls, on its own thread.
    TTitleListener::TReady Ready() {
        return [this] {
            {
                std::lock_guard<std::mutex> hold(FLock);
                FTold = true;
            }
            FWake.notify_all();
        };
    }

    // Waits, at most `limit`, until the listener has said that requests wait; true when it has
    // (since the last call that returned true).
    bool WaitTold(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> hold(FLock);
        if (!FWake.wait_for(hold, limit, [&] { return FTold; })) return false;
        FTold = false;
        return true;
    }

  private:
    std::mutex FLock;
    std::condition_variable FWake;
    bool FTold = false;
};
