// The MD5 transform for CPUs with AVX-512: every round function is one three-input logic
// instruction and the rotation is one instruction, so each step's chain is four operations
// (function, add, rotate, add) where the portable one needs four or five. The words live in
// the low lane of vector registers; the other lanes go along unused.
#include "digest/Md5Transform.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define SUMSTONE_MD5_AVX512 1
#endif

#ifdef SUMSTONE_MD5_AVX512

#include "digest/Md5Steps.h"

#include <immintrin.h>

#include <utility>

namespace {

#define SUMSTONE_AVX512 __attribute__((target("avx512f,avx512vl"), always_inline))

// Truth tables of the round functions for the three-input logic instruction, with b, c, d
// as its first, second and third input (0xF0, 0xCC, 0xAA).
constexpr int TableF = 0xCA;  // (b & c) | (~b & d)
constexpr int TableG = 0xE4;  // (b & d) | (c & ~d)
constexpr int TableH = 0x96;  // b ^ c ^ d
constexpr int TableI = 0x39;  // c ^ (b | ~d)

constexpr int Tables[4] = {TableF, TableG, TableH, TableI};  // by round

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

// Step I of the table on the chaining words v = A, B, C, D.
template <size_t I>
SUMSTONE_AVX512 inline void StepOf(__m128i (&v)[4], const uint32_t (&x)[16]) {
    using R = TMd5Roles<I>;
    Step<Tables[R::Round], R::Step.Shift>(v[R::A], v[R::B], v[R::C], v[R::D],
                                          x[R::Step.Word] + R::Step.Constant);
}

template <size_t... I>
SUMSTONE_AVX512 inline void Steps(__m128i (&v)[4], const uint32_t (&x)[16],
                                  std::index_sequence<I...>) {
    (StepOf<I>(v, x), ...);
}

// One block: the four rounds, added into the chaining words a, b, c, d.
SUMSTONE_AVX512 inline void Md5Block(__m128i& a, __m128i& b, __m128i& c, __m128i& d,
                                     const unsigned char* block) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLittleEndian32(block + 4 * i);
    __m128i v[4] = {a, b, c, d};
    Steps(v, x, std::make_index_sequence<Md5Steps.size()>{});
    a = _mm_add_epi32(a, v[0]);
    b = _mm_add_epi32(b, v[1]);
    c = _mm_add_epi32(c, v[2]);
    d = _mm_add_epi32(d, v[3]);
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
