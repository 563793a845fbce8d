// The MD5 transform for CPUs with AVX-512: every round function is one three-input logic
// instruction and the rotation is one instruction, so each step's chain is four operations
// (function, add, rotate, add) where the portable one needs four or five. The words live in
// the low lane of vector registers; the other lanes go along unused.
#include "Md5Transform.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define SUMSTONE_MD5_AVX512 1
#endif

#ifdef SUMSTONE_MD5_AVX512

#include <immintrin.h>

namespace {

#define SUMSTONE_AVX512 __attribute__((target("avx512f,avx512vl"), always_inline))

// Truth tables of the round functions for the three-input logic instruction, with b, c, d
// as its first, second and third input (0xF0, 0xCC, 0xAA).
constexpr int TableF = 0xCA;  // (b & c) | (~b & d)
constexpr int TableG = 0xE4;  // (b & d) | (c & ~d)
constexpr int TableH = 0x96;  // b ^ c ^ d
constexpr int TableI = 0x39;  // c ^ (b | ~d)

template <int Table, int S>
SUMSTONE_AVX512 inline void Step(__m128i& a, __m128i b, __m128i c, __m128i d,
                                 uint32_t messagePlusConstant) {
    a = _mm_add_epi32(a, _mm_cvtsi32_si128(static_cast<int>(messagePlusConstant)));
    // Left to itself the compiler adds the function to the message word first, which puts a
    // second addition on the chain; this empty statement pins the order.
    __asm__("" : "+v"(a));
    a = _mm_add_epi32(a, _mm_ternarylogic_epi32(b, c, d, Table));
    a = _mm_add_epi32(_mm_rol_epi32(a, S), b);
}

// One block: the four rounds, added into the chaining words a, b, c, d.
SUMSTONE_AVX512 inline void Md5Block(__m128i& a, __m128i& b, __m128i& c, __m128i& d,
                                     const unsigned char* block) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        const unsigned char* p = block + 4 * i;
        x[i] = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    }
    const __m128i a0 = a, b0 = b, c0 = c, d0 = d;

    Step<TableF, 7>(a, b, c, d, x[0] + 0xd76aa478);
    Step<TableF, 12>(d, a, b, c, x[1] + 0xe8c7b756);
    Step<TableF, 17>(c, d, a, b, x[2] + 0x242070db);
    Step<TableF, 22>(b, c, d, a, x[3] + 0xc1bdceee);
    Step<TableF, 7>(a, b, c, d, x[4] + 0xf57c0faf);
    Step<TableF, 12>(d, a, b, c, x[5] + 0x4787c62a);
    Step<TableF, 17>(c, d, a, b, x[6] + 0xa8304613);
    Step<TableF, 22>(b, c, d, a, x[7] + 0xfd469501);
    Step<TableF, 7>(a, b, c, d, x[8] + 0x698098d8);
    Step<TableF, 12>(d, a, b, c, x[9] + 0x8b44f7af);
    Step<TableF, 17>(c, d, a, b, x[10] + 0xffff5bb1);
    Step<TableF, 22>(b, c, d, a, x[11] + 0x895cd7be);
    Step<TableF, 7>(a, b, c, d, x[12] + 0x6b901122);
    Step<TableF, 12>(d, a, b, c, x[13] + 0xfd987193);
    Step<TableF, 17>(c, d, a, b, x[14] + 0xa679438e);
    Step<TableF, 22>(b, c, d, a, x[15] + 0x49b40821);

    Step<TableG, 5>(a, b, c, d, x[1] + 0xf61e2562);
    Step<TableG, 9>(d, a, b, c, x[6] + 0xc040b340);
    Step<TableG, 14>(c, d, a, b, x[11] + 0x265e5a51);
    Step<TableG, 20>(b, c, d, a, x[0] + 0xe9b6c7aa);
    Step<TableG, 5>(a, b, c, d, x[5] + 0xd62f105d);
    Step<TableG, 9>(d, a, b, c, x[10] + 0x02441453);
    Step<TableG, 14>(c, d, a, b, x[15] + 0xd8a1e681);
    Step<TableG, 20>(b, c, d, a, x[4] + 0xe7d3fbc8);
    Step<TableG, 5>(a, b, c, d, x[9] + 0x21e1cde6);
    Step<TableG, 9>(d, a, b, c, x[14] + 0xc33707d6);
    Step<TableG, 14>(c, d, a, b, x[3] + 0xf4d50d87);
    Step<TableG, 20>(b, c, d, a, x[8] + 0x455a14ed);
    Step<TableG, 5>(a, b, c, d, x[13] + 0xa9e3e905);
    Step<TableG, 9>(d, a, b, c, x[2] + 0xfcefa3f8);
    Step<TableG, 14>(c, d, a, b, x[7] + 0x676f02d9);
    Step<TableG, 20>(b, c, d, a, x[12] + 0x8d2a4c8a);

    Step<TableH, 4>(a, b, c, d, x[5] + 0xfffa3942);
    Step<TableH, 11>(d, a, b, c, x[8] + 0x8771f681);
    Step<TableH, 16>(c, d, a, b, x[11] + 0x6d9d6122);
    Step<TableH, 23>(b, c, d, a, x[14] + 0xfde5380c);
    Step<TableH, 4>(a, b, c, d, x[1] + 0xa4beea44);
    Step<TableH, 11>(d, a, b, c, x[4] + 0x4bdecfa9);
    Step<TableH, 16>(c, d, a, b, x[7] + 0xf6bb4b60);
    Step<TableH, 23>(b, c, d, a, x[10] + 0xbebfbc70);
    Step<TableH, 4>(a, b, c, d, x[13] + 0x289b7ec6);
    Step<TableH, 11>(d, a, b, c, x[0] + 0xeaa127fa);
    Step<TableH, 16>(c, d, a, b, x[3] + 0xd4ef3085);
    Step<TableH, 23>(b, c, d, a, x[6] + 0x04881d05);
    Step<TableH, 4>(a, b, c, d, x[9] + 0xd9d4d039);
    Step<TableH, 11>(d, a, b, c, x[12] + 0xe6db99e5);
    Step<TableH, 16>(c, d, a, b, x[15] + 0x1fa27cf8);
    Step<TableH, 23>(b, c, d, a, x[2] + 0xc4ac5665);

    Step<TableI, 6>(a, b, c, d, x[0] + 0xf4292244);
    Step<TableI, 10>(d, a, b, c, x[7] + 0x432aff97);
    Step<TableI, 15>(c, d, a, b, x[14] + 0xab9423a7);
    Step<TableI, 21>(b, c, d, a, x[5] + 0xfc93a039);
    Step<TableI, 6>(a, b, c, d, x[12] + 0x655b59c3);
    Step<TableI, 10>(d, a, b, c, x[3] + 0x8f0ccc92);
    Step<TableI, 15>(c, d, a, b, x[10] + 0xffeff47d);
    Step<TableI, 21>(b, c, d, a, x[1] + 0x85845dd1);
    Step<TableI, 6>(a, b, c, d, x[8] + 0x6fa87e4f);
    Step<TableI, 10>(d, a, b, c, x[15] + 0xfe2ce6e0);
    Step<TableI, 15>(c, d, a, b, x[6] + 0xa3014314);
    Step<TableI, 21>(b, c, d, a, x[13] + 0x4e0811a1);
    Step<TableI, 6>(a, b, c, d, x[4] + 0xf7537e82);
    Step<TableI, 10>(d, a, b, c, x[11] + 0xbd3af235);
    Step<TableI, 15>(c, d, a, b, x[2] + 0x2ad7d2bb);
    Step<TableI, 21>(b, c, d, a, x[9] + 0xeb86d391);

    a = _mm_add_epi32(a, a0);
    b = _mm_add_epi32(b, b0);
    c = _mm_add_epi32(c, c0);
    d = _mm_add_epi32(d, d0);
}

}  // namespace

__attribute__((target("avx512f,avx512vl"))) static void Md5TransformAvx512Impl(
    uint32_t* chain, const unsigned char* blocks, size_t count) {
    // Code before us may leave the upper halves of the vector registers dirty; then every
    // legacy SSE instruction (the copies of the file's bytes) waits on them, which was
    // measured to halve the speed inside a Qt program. Clearing them costs next to nothing.
    _mm256_zeroupper();
    __m128i a = _mm_cvtsi32_si128(static_cast<int>(chain[0]));
    __m128i b = _mm_cvtsi32_si128(static_cast<int>(chain[1]));
    __m128i c = _mm_cvtsi32_si128(static_cast<int>(chain[2]));
    __m128i d = _mm_cvtsi32_si128(static_cast<int>(chain[3]));
    for (; count > 0; --count, blocks += 64) Md5Block(a, b, c, d, blocks);
    chain[0] = static_cast<uint32_t>(_mm_cvtsi128_si32(a));
    chain[1] = static_cast<uint32_t>(_mm_cvtsi128_si32(b));
    chain[2] = static_cast<uint32_t>(_mm_cvtsi128_si32(c));
    chain[3] = static_cast<uint32_t>(_mm_cvtsi128_si32(d));
}

TMd5Transform Md5TransformAvx512() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl"))
        return Md5TransformAvx512Impl;
    return nullptr;
}

#else

TMd5Transform Md5TransformAvx512() { return nullptr; }

#endif
