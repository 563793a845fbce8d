// The message-digest family: stream reading, padding and length for MD4, and MD5 over it.
#pragma once

#include "digest/IdHash.h"
#include "platform/Exceptions.h"

#include <cstdint>

class TIdHashMessageDigest : public TIdHash128 {};

// The failure of a stream that delivered fewer or more bytes than its size promised: its
// digest would be of bytes that are not the file's. Never fails but for memory.
EReadError ShortStreamError();

// MD4 (RFC 1320). Its DigestStream reads 64-byte blocks, pads the last one and appends the
// length; MD5 shares all of that and differs only in TransformBlock.
class TIdHashMessageDigest4 : public TIdHashMessageDigest {
  public:
    // Returns the digest of every byte of `stream`, which stands at its first byte. Throws
    // EReadError when a read delivers less than the stream's size promised (a failed read, a
    // file cut short) or more (a file that grew); never returns a digest of partial data. A
    // watch (SetWatch) that asks to stop ends it with EAbort; what its tap throws ends it too.
    TDigest128 DigestStream(TStream& stream) override;

  protected:
    // Compresses FBlock into FChain: the compression function of RFC 1320. Never fails.
    virtual void TransformBlock();
    // Compresses `count` 64-byte blocks in a row at `blocks` into FChain, as TransformBlock
    // would one after the other. Never fails.
    virtual void TransformBlocks(const unsigned char* blocks, int64_t count);

    std::array<uint32_t, 4> FChain{};        // the chaining words A, B, C, D
    alignas(64) unsigned char FBlock[64]{};  // sixteen words, each least significant byte first
};

// MD5 (RFC 1321): the file digest.
class TIdHashMessageDigest5 : public TIdHashMessageDigest4 {
  protected:
    // Compresses FBlock into FChain: the compression function of RFC 1321. Never fails.
    void TransformBlock() override;
    // The same over many blocks in one call of the transform chosen for this CPU. Never fails.
    void TransformBlocks(const unsigned char* blocks, int64_t count) override;
};
