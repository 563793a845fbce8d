// What a digest that runs on a worker is watched by: a stop request, a count of the bytes done
// for the progress that the window shows, and a tap that takes each stretch of bytes as well.
#pragma once

#include "digest/DigestKind.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>

// Takes a file's bytes beside its MD5 digest, in order, each byte once: a further digest can be
// computed in the same read. One tap serves one file.
class TByteTap {
  public:
    virtual ~TByteTap() = default;

    // Takes the next `count` bytes of the file. What it throws ends the file's digest as a
    // failure of that file.
    virtual void Feed(const unsigned char* bytes, size_t count) = 0;
    // Called once the file has been read whole and found unchanged; returns the digests the tap
    // made of its bytes, each in its kind's slot, "" in the others. What it throws ends the
    // file's digest as a failure of that file.
    virtual TDigestTexts Finish() = 0;
};

struct TDigestWatch {
    // A stop request ends the digest with EAbort within a few kilobytes.
    std::stop_token Stop;
    // When given: set to the stream's size as the digest starts, and to the bytes digested
    // as it goes. Written with relaxed order; a reader sees a figure that was true lately.
    std::atomic<int64_t>* Size = nullptr;
    std::atomic<int64_t>* Digested = nullptr;
    // When given: fed every byte that the digest takes, as it takes it (not owned).
    TByteTap* Tap = nullptr;
};
