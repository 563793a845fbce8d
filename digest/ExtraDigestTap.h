// The tap that computes the digests beside the MD5 that a published hash asks for (TExtraDigests)
// from the bytes that the MD5 reads, so a file is read once: inline at first, and on a second
// core once the file proves large, where the two digests then take little more time than the
// MD5 alone.
#pragma once

#include "digest/DigestKind.h"
#include "digest/DigestWatch.h"

#include <cstddef>
#include <memory>

class TExtraDigestTap : public TByteTap {
  public:
    // Starts the digests of `kinds` (MD5 aside). Throws Exception as TExtraDigests does.
    explicit TExtraDigestTap(TDigestKinds kinds);
    // Stops the second core's work, if any, and waits for it. Never throws.
    ~TExtraDigestTap() override;

    // Takes the file's next `count` bytes. Throws what the extra digests threw, and
    // std::system_error when the second core's thread cannot be started.
    void Feed(const unsigned char* bytes, size_t count) override;

    // Waits until every byte fed is digested and returns the digests of the kinds asked for,
    // each in its slot, "" in the others (MD5 among them). Throws what the extra digests threw.
    TDigestTexts Finish() override;

    // Bytes digested inline before the rest goes to a second core: below this a thread's start
    // costs more than it saves.
    static constexpr size_t InlineSize = 1024 * 1024;
    // The size of the buffers that carry the bytes to the second core.
    static constexpr size_t BufferSize = 256 * 1024;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
