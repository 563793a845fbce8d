#include "digest/IdHashMessageDigest.h"

#include "digest/Md5Steps.h"
#include "digest/Md5Transform.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Blocks per batch: 4 KiB, enough that the calls between batches cost nothing measurable, and
// small enough to stay in the fastest cache beside the read-ahead.
constexpr int64_t BatchBlocks = 64;

// What the digest owes its watch: a stop request looked at, the bytes done counted and handed
// to the tap, once per batch. Without a watch, nothing.
class TWatching {
  public:
    TWatching(const TDigestWatch* watch, int64_t size) : FWatch(watch) {
        if (FWatch && FWatch->Size) FWatch->Size->store(size, std::memory_order_relaxed);
        if (FWatch && FWatch->Digested) FWatch->Digested->store(0, std::memory_order_relaxed);
    }

    // Throws EAbort once a stop was requested; throws what the tap throws.
    void Took(const unsigned char* bytes, int64_t count, int64_t digested) const {
        if (!FWatch) return;
        if (FWatch->Stop.stop_requested()) throw EAbort();
        if (FWatch->Tap && count > 0) FWatch->Tap->Feed(bytes, static_cast<size_t>(count));
        if (FWatch->Digested) FWatch->Digested->store(digested, std::memory_order_relaxed);
    }

    // A short read caused by a stop is the stop's, not the file's: throws EAbort then.
    [[noreturn]] void ThrowShort() const {
        if (FWatch && FWatch->Stop.stop_requested()) throw EAbort();
        throw ShortStreamError();
    }

  private:
    const TDigestWatch* FWatch;
};

}  // namespace

EReadError ShortStreamError() {
    return EReadError(
        "Cannot read the file to its end: it delivered fewer or more bytes than its size");
}

TDigest128 TIdHashMessageDigest4::DigestStream(TStream& stream) {
    const int64_t size = stream.Size();
    FChain = MdInitialChain;
    const TWatching watching(FWatch, size);

    // Whole blocks go a batch at a time, so that the transform keeps the chaining words in
    // registers from block to block. Every batch must arrive whole: a short read means the
    // file failed or shrank, and digesting on would hash bytes that are not the file's.
    alignas(64) unsigned char batch[BatchBlocks * 64];
    int64_t remaining = size - stream.Position();
    while (remaining >= 64) {
        const int64_t count = std::min(remaining / 64, BatchBlocks);
        if (stream.Read(batch, count * 64) != count * 64) watching.ThrowShort();
        watching.Took(batch, count * 64, stream.Position());
        TransformBlocks(batch, count);
        remaining = size - stream.Position();
    }
    const int64_t r = stream.Read(FBlock, 64);
    if (r != remaining) watching.ThrowShort();
    watching.Took(FBlock, r, size);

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
