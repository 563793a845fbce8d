// A tap that counts the files whose bytes were read whole, for tests that hold a file back
// until later ones are done.
#pragma once

#include "digest/DigestWatch.h"

#include <atomic>
#include <cstddef>

class TFinishCountingTap : public TByteTap {
  public:
    explicit TFinishCountingTap(std::atomic<int>& finished) : FFinished(finished) {}
    void Feed(const unsigned char*, size_t) override {}
    TDigestTexts Finish() override {
        ++FFinished;
        return {};
    }

  private:
    std::atomic<int>& FFinished;
};
