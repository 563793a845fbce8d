// Hands the bytes that a file's MD5 reads to the extra digests it needs (TExtraDigests), so the
// file is read once: inline for a small file, on a second core for a large one, where the two
// digests then take little more time than the MD5 alone.
#pragma once

#include "DigestKind.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class TExtraDigestFeed {
  public:
    // Starts the digests of `kinds` (MD5 aside) for a file of `size` bytes. Throws Exception as
    // TExtraDigests does, std::system_error when no thread can be started.
    TExtraDigestFeed(TDigestKinds kinds, int64_t size);
    // Stops the second core's work, if any, and waits for it. Never throws.
    ~TExtraDigestFeed();
    TExtraDigestFeed(const TExtraDigestFeed&) = delete;
    TExtraDigestFeed& operator=(const TExtraDigestFeed&) = delete;

    // The buffer to read the file's next bytes into, BufferSize bytes, 64-byte aligned; it stays
    // the reader's until Fed. May wait until the extra digests have caught up. Throws what the
    // extra digests threw.
    unsigned char* Buffer();
    static constexpr size_t BufferSize = 256 * 1024;
    // Hands on the first `count` bytes of the buffer last given. Throws what the extra digests
    // threw.
    void Fed(size_t count);
    // Hands on `count` bytes at `bytes` (the file's last few, read elsewhere). Throws what the
    // extra digests threw.
    void Feed(const unsigned char* bytes, size_t count);

    // Waits until every byte fed is digested and writes each extra digest into its slot of
    // `texts`. Throws what the extra digests threw.
    void Finish(TDigestTexts& texts);

    // Files from this size on are digested on a second core: below it a thread's start costs
    // more than it saves.
    static constexpr int64_t ThreadedSize = 4 * BufferSize;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};
