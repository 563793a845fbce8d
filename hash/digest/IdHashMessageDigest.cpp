#include "IdHashMessageDigest.h"

#include "Exceptions.h"
#include "Md5Steps.h"
#include "Md5Transform.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>

namespace {

// Blocks per batch: 4 KiB, enough that the calls between batches cost nothing measurable, and
// small enough to stay in the fastest cache beside the read-ahead.
constexpr int64_t BatchBlocks = 64;

[[noreturn]] void ThrowShortStream() {
    throw EReadError(
        "Cannot read the file to its end: it delivered fewer or more bytes than its "
        "size");
}

// Batches digested between two looks at the clock: 128 KiB, a fraction of a millisecond, so a
// turn comes late by no more than that, while the clock costs nothing next to the blocks.
constexpr int BatchesPerClockRead = 32;

// When an observer's turns are due: TurnDelay after the digest started, then TurnInterval of
// digest time after the end of each turn, so that a slow turn does not crowd out the digest.
class TTurns {
  public:
    using TClock = std::chrono::steady_clock;

    TTurns(TDigestObserver* observer, int64_t size) : FObserver(observer), FSize(size) {
        if (FObserver) FDue = TClock::now() + TDigestObserver::TurnDelay;
    }

    void Check(int64_t digested) {
        if (!FObserver || TClock::now() < FDue) return;
        FObserver->DigestTurn(digested, FSize);
        FDue = TClock::now() + TDigestObserver::TurnInterval;
    }

  private:
    TDigestObserver* FObserver;
    int64_t FSize;
    TClock::time_point FDue;
};

}  // namespace

TDigest128 TIdHashMessageDigest4::DigestStream(TStream& stream) {
    const int64_t size = stream.Size();
    FChain = MdInitialChain;
    TTurns turns(FObserver, size);
    int untilClock = BatchesPerClockRead;

    // Whole blocks go a batch at a time, so that the transform keeps the chaining words in
    // registers from block to block. Every batch must arrive whole: a short read means the
    // file failed or shrank, and digesting on would hash bytes that are not the file's.
    alignas(64) unsigned char batch[BatchBlocks * 64];
    int64_t remaining = size - stream.Position();
    while (remaining >= 64) {
        const int64_t count = std::min(remaining / 64, BatchBlocks);
        if (stream.Read(batch, count * 64) != count * 64) ThrowShortStream();
        TransformBlocks(batch, count);
        remaining = size - stream.Position();
        if (--untilClock == 0) {
            untilClock = BatchesPerClockRead;
            turns.Check(stream.Position());
        }
    }
    const int64_t r = stream.Read(FBlock, 64);
    if (r != remaining) ThrowShortStream();

    // Padding: one 1 bit, zeros up to 56 bytes in the block, then the length in bits. When the
    // 1 bit leaves no room for the length (r is 56 or more) it takes a block of its own.
    FBlock[r] = 0x80;
    int64_t n = r + 1;
    if (n > 56) {
        std::memset(FBlock + n, 0, static_cast<size_t>(64 - n));
        TransformBlock();
        n = 0;
    }
    std::memset(FBlock + n, 0, static_cast<size_t>(56 - n));
    const uint64_t bits = static_cast<uint64_t>(size) * 8;
    for (int i = 0; i < 8; ++i) FBlock[56 + i] = static_cast<unsigned char>(bits >> (8 * i));
    TransformBlock();
    return FChain;
}

void TIdHashMessageDigest4::TransformBlock() {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLittleEndian32(FBlock + 4 * i);
    uint32_t a = FChain[0], b = FChain[1], c = FChain[2], d = FChain[3];

    auto f = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); };
    auto g = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); };
    auto h = [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; };
    constexpr int S1[4] = {3, 7, 11, 19}, S2[4] = {3, 5, 9, 13}, S3[4] = {3, 9, 11, 15};
    constexpr int Order2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    constexpr int Order3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

    // Each round runs its sixteen steps over the words in turn: a, d, c, b, a, d, ...
    auto round = [&](auto fn, uint32_t constant, const int* shifts, auto index) {
        for (int i = 0; i < 16; i += 4) {
            a = std::rotl(a + fn(b, c, d) + x[index(i)] + constant, shifts[0]);
            d = std::rotl(d + fn(a, b, c) + x[index(i + 1)] + constant, shifts[1]);
            c = std::rotl(c + fn(d, a, b) + x[index(i + 2)] + constant, shifts[2]);
            b = std::rotl(b + fn(c, d, a) + x[index(i + 3)] + constant, shifts[3]);
        }
    };
    round(f, 0, S1, [](int i) { return i; });
    round(g, 0x5A827999, S2, [&](int i) { return Order2[i]; });
    round(h, 0x6ED9EBA1, S3, [&](int i) { return Order3[i]; });

    FChain[0] += a;
    FChain[1] += b;
    FChain[2] += c;
    FChain[3] += d;
}

void TIdHashMessageDigest4::TransformBlocks(const unsigned char* blocks, int64_t count) {
    for (; count > 0; --count, blocks += 64) {
        std::memcpy(FBlock, blocks, 64);
        TransformBlock();
    }
}

void TIdHashMessageDigest5::TransformBlock() { TransformBlocks(FBlock, 1); }

void TIdHashMessageDigest5::TransformBlocks(const unsigned char* blocks, int64_t count) {
    // Chosen on the first use in the process, by timing, so a program that never digests
    // never pays for it.
    static const TMd5Transform transform = Md5TransformChosen().Transform;
    transform(FChain.data(), blocks, static_cast<size_t>(count));
}
