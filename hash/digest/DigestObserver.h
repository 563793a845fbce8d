// The hook through which a long digest hands its caller a turn now and then, so that a caller
// with a window can keep it painted, show how far the digest has come, and cancel it.
#pragma once

#include <chrono>
#include <cstdint>

class TDigestObserver {
  public:
    virtual ~TDigestObserver() = default;

    // Called while a digest runs, first once it has run for TurnDelay and then each time it has
    // run TurnInterval more, with the bytes digested so far and the stream's size. Throws to
    // end the digest: the failure leaves DigestStream unchanged (EAbort for a silent cancel).
    virtual void DigestTurn(int64_t digested, int64_t size) = 0;

    // A digest shorter than this hands out no turn: the caller's window is not held long
    // enough for anyone to notice.
    static constexpr std::chrono::milliseconds TurnDelay{300};
    // Digest time between two turns. Short enough that a window moved by the pointer follows
    // it smoothly; long enough that the turns cost well under a hundredth of the digest.
    static constexpr std::chrono::milliseconds TurnInterval{50};
};
