#include "Md5Transform.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The sixteen message words, each stored least significant byte first.
inline uint32_t LoadWord(const unsigned char* b) {
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

// Each step is a += f(b, c, d) + X[k] + T[i]; a = b + (a <<< s). Its speed is set by the chain
// through b, the one input that the step before has just produced. So X[k] + T[i] goes into a
// first (a is four steps old and long known), every term that does without b is folded in
// before b arrives, and only the shortest function of b is left on the chain.

// F = (b & c) | (~b & d), as d ^ (b & (c ^ d)): two operations after b.
template <int S>
inline void StepF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t) {
    a += x + t;
    a += d ^ (b & (c ^ d));
    a = std::rotl(a, S) + b;
}

// G = (b & d) | (c & ~d). The two halves never share a bit, so the or is an addition, and the
// half without b goes in early: one operation after b.
template <int S>
inline void StepG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t) {
    a += x + t;
    a += c & ~d;
    a += b & d;
    a = std::rotl(a, S) + b;
}

// H = b ^ c ^ d, with c ^ d formed before b arrives: one operation after b.
template <int S>
inline void StepH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t) {
    a += x + t;
    a += b ^ (c ^ d);
    a = std::rotl(a, S) + b;
}

// I = c ^ (b | ~d), with ~d formed early: two operations after b.
template <int S>
inline void StepI(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t) {
    a += x + t;
    a += c ^ (b | ~d);
    a = std::rotl(a, S) + b;
}

// One block: the four rounds, added into `chain`.
__attribute__((always_inline)) inline void Md5Block(uint32_t* chain, const unsigned char* block) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadWord(block + 4 * i);
    uint32_t a = chain[0], b = chain[1], c = chain[2], d = chain[3];

    StepF<7>(a, b, c, d, x[0], 0xd76aa478);
    StepF<12>(d, a, b, c, x[1], 0xe8c7b756);
    StepF<17>(c, d, a, b, x[2], 0x242070db);
    StepF<22>(b, c, d, a, x[3], 0xc1bdceee);
    StepF<7>(a, b, c, d, x[4], 0xf57c0faf);
    StepF<12>(d, a, b, c, x[5], 0x4787c62a);
    StepF<17>(c, d, a, b, x[6], 0xa8304613);
    StepF<22>(b, c, d, a, x[7], 0xfd469501);
    StepF<7>(a, b, c, d, x[8], 0x698098d8);
    StepF<12>(d, a, b, c, x[9], 0x8b44f7af);
    StepF<17>(c, d, a, b, x[10], 0xffff5bb1);
    StepF<22>(b, c, d, a, x[11], 0x895cd7be);
    StepF<7>(a, b, c, d, x[12], 0x6b901122);
    StepF<12>(d, a, b, c, x[13], 0xfd987193);
    StepF<17>(c, d, a, b, x[14], 0xa679438e);
    StepF<22>(b, c, d, a, x[15], 0x49b40821);

    StepG<5>(a, b, c, d, x[1], 0xf61e2562);
    StepG<9>(d, a, b, c, x[6], 0xc040b340);
    StepG<14>(c, d, a, b, x[11], 0x265e5a51);
    StepG<20>(b, c, d, a, x[0], 0xe9b6c7aa);
    StepG<5>(a, b, c, d, x[5], 0xd62f105d);
    StepG<9>(d, a, b, c, x[10], 0x02441453);
    StepG<14>(c, d, a, b, x[15], 0xd8a1e681);
    StepG<20>(b, c, d, a, x[4], 0xe7d3fbc8);
    StepG<5>(a, b, c, d, x[9], 0x21e1cde6);
    StepG<9>(d, a, b, c, x[14], 0xc33707d6);
    StepG<14>(c, d, a, b, x[3], 0xf4d50d87);
    StepG<20>(b, c, d, a, x[8], 0x455a14ed);
    StepG<5>(a, b, c, d, x[13], 0xa9e3e905);
    StepG<9>(d, a, b, c, x[2], 0xfcefa3f8);
    StepG<14>(c, d, a, b, x[7], 0x676f02d9);
    StepG<20>(b, c, d, a, x[12], 0x8d2a4c8a);

    StepH<4>(a, b, c, d, x[5], 0xfffa3942);
    StepH<11>(d, a, b, c, x[8], 0x8771f681);
    StepH<16>(c, d, a, b, x[11], 0x6d9d6122);
    StepH<23>(b, c, d, a, x[14], 0xfde5380c);
    StepH<4>(a, b, c, d, x[1], 0xa4beea44);
    StepH<11>(d, a, b, c, x[4], 0x4bdecfa9);
    StepH<16>(c, d, a, b, x[7], 0xf6bb4b60);
    StepH<23>(b, c, d, a, x[10], 0xbebfbc70);
    StepH<4>(a, b, c, d, x[13], 0x289b7ec6);
    StepH<11>(d, a, b, c, x[0], 0xeaa127fa);
    StepH<16>(c, d, a, b, x[3], 0xd4ef3085);
    StepH<23>(b, c, d, a, x[6], 0x04881d05);
    StepH<4>(a, b, c, d, x[9], 0xd9d4d039);
    StepH<11>(d, a, b, c, x[12], 0xe6db99e5);
    StepH<16>(c, d, a, b, x[15], 0x1fa27cf8);
    StepH<23>(b, c, d, a, x[2], 0xc4ac5665);

    StepI<6>(a, b, c, d, x[0], 0xf4292244);
    StepI<10>(d, a, b, c, x[7], 0x432aff97);
    StepI<15>(c, d, a, b, x[14], 0xab9423a7);
    StepI<21>(b, c, d, a, x[5], 0xfc93a039);
    StepI<6>(a, b, c, d, x[12], 0x655b59c3);
    StepI<10>(d, a, b, c, x[3], 0x8f0ccc92);
    StepI<15>(c, d, a, b, x[10], 0xffeff47d);
    StepI<21>(b, c, d, a, x[1], 0x85845dd1);
    StepI<6>(a, b, c, d, x[8], 0x6fa87e4f);
    StepI<10>(d, a, b, c, x[15], 0xfe2ce6e0);
    StepI<15>(c, d, a, b, x[6], 0xa3014314);
    StepI<21>(b, c, d, a, x[13], 0x4e0811a1);
    StepI<6>(a, b, c, d, x[4], 0xf7537e82);
    StepI<10>(d, a, b, c, x[11], 0xbd3af235);
    StepI<15>(c, d, a, b, x[2], 0x2ad7d2bb);
    StepI<21>(b, c, d, a, x[9], 0xeb86d391);

    chain[0] += a;
    chain[1] += b;
    chain[2] += c;
    chain[3] += d;
}

}  // namespace

void Md5TransformPortable(uint32_t* chain, const unsigned char* blocks, size_t count) {
    // The chaining words stay in registers from block to block; through memory, every block
    // would first wait for the stores of the one before.
    uint32_t words[4] = {chain[0], chain[1], chain[2], chain[3]};
    for (; count > 0; --count, blocks += 64) Md5Block(words, blocks);
    std::memcpy(chain, words, sizeof words);
}

namespace {

// Blocks per timing: enough that reading the clock (tens of nanoseconds) is small beside them,
// few enough that the whole choice stays near a tenth of a millisecond.
constexpr int TimingBlocks = 32;
// Timed rounds per transform, after one that warms the caches and is not counted. Only each
// one's best round counts, so a round that the system interrupted does not decide.
constexpr int TimingRounds = 5;

}  // namespace

std::span<const TMd5TransformChoice> Md5Transforms() {
    static const std::vector<TMd5TransformChoice> available = [] {
        std::vector<TMd5TransformChoice> list{{"portable", Md5TransformPortable}};
        if (const TMd5Transform avx512 = Md5TransformAvx512()) list.push_back({"avx512", avx512});
        return list;
    }();
    return available;
}

const TMd5TransformChoice& Md5TransformFastest(std::span<const TMd5TransformChoice> candidates) {
    if (candidates.size() == 1) return candidates.front();
    alignas(64) unsigned char blocks[TimingBlocks * 64];
    for (size_t i = 0; i < sizeof blocks; ++i) blocks[i] = static_cast<unsigned char>(i * 131 + 17);
    uint32_t chain[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    using TClock = std::chrono::steady_clock;
    std::vector<TClock::duration> best(candidates.size(), TClock::duration::max());
    // In turn, so that a clock that speeds up or slows down meanwhile favours none of them.
    for (int round = 0; round <= TimingRounds; ++round) {
        for (size_t i = 0; i < candidates.size(); ++i) {
            const TClock::time_point start = TClock::now();
            candidates[i].Transform(chain, blocks, TimingBlocks);
            const TClock::duration took = TClock::now() - start;
            if (round > 0) best[i] = std::min(best[i], took);
        }
    }
    return candidates[std::min_element(best.begin(), best.end()) - best.begin()];
}

const TMd5TransformChoice& Md5TransformChoose(std::span<const TMd5TransformChoice> candidates,
                                              const char* forced) {
    if (forced) {
        for (const TMd5TransformChoice& candidate : candidates)
            if (std::strcmp(candidate.Name, forced) == 0) return candidate;
    }
    return Md5TransformFastest(candidates);
}

const TMd5TransformChoice& Md5TransformChosen() {
    static const TMd5TransformChoice& chosen =
        Md5TransformChoose(Md5Transforms(), std::getenv("SUMSTONE_MD5_TRANSFORM"));
    return chosen;
}
