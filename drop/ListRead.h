// A checksum list read on a thread of its own, so that a list on a stalled share never keeps the
// window waiting: given up while its read still blocks, it goes to the reaper, whose thread then
// waits for the read.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class TListRead {
  public:
    // Reads the first `limit` bytes of the checksum list at `path`, as ReadFileStart does and
    // throwing what it throws; called on the read's own thread.
    using TRead = std::function<std::string(const std::string& path, size_t limit)>;

    // What the read gave: the list's first bytes, or why it could not be read.
    struct TOutcome {
        std::string Text;
        std::exception_ptr Failure;
    };

    // Starts reading the list at `path` (one byte past ExpectationTextLimit, so that the
    // expectation sees a last line that the limit cuts) with `read`, ReadFileStart when empty,
    // and calls `ended` on the read's thread once it has ended. Throws std::system_error when no
    // thread can be had.
    TListRead(std::string path, TRead read, std::function<void()> ended);
    // Waits for the read: hand a read that may block to the reaper instead.
    ~TListRead() = default;
    TListRead(const TListRead&) = delete;
    TListRead& operator=(const TListRead&) = delete;

    const std::string& Path() const { return FPath; }
    // What the read gave once it has ended; nothing while it goes on. Never throws but for
    // memory.
    std::optional<TOutcome> Outcome();

  private:
    const std::string FPath;
    std::mutex FLock;
    std::optional<TOutcome> FOutcome;  // under FLock: set once the read has ended
    std::jthread FReader;              // last: it starts once everything above is in place
};
