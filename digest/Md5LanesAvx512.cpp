// The lanes transforms for CPUs with AVX-512 (F and VL): sixteen messages in the sixteen 32-bit
// lanes of the 512-bit registers, 32 in two sets of them, or eight in those of the 256-bit ones,
// for a worker with eight files or fewer, where the narrower registers run each step sooner.
// Every round function is one three-input logic instruction and the rotation one instruction.
#include "digest/Md5Lanes.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))

// GCC 12 warns of the undefined first operand that its own unpack intrinsics pass on.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define SUMSTONE_LANES __attribute__((target("avx512f,avx512vl"), always_inline))
#include "digest/Md5LaneSteps.h"

namespace {

// Truth tables for the three-input logic instruction, with d, b, c as its first, second and
// third input (0xF0, 0xCC, 0xAA): F, G, H, I by round. The first input is also where the
// instruction writes, so the compiler copies it first: d is the oldest of the three, ready
// long before, so the copy stays off the path from one step to the next, where b would be on
// it.
constexpr int Tables[4] = {0xB8, 0xCA, 0x96, 0x65};

struct TOps16 {
    using T = __m512i;
    static constexpr int Lanes = 16;
    static SUMSTONE_LANES T Add(T a, T b) { return _mm512_add_epi32(a, b); }
    static SUMSTONE_LANES T Splat(uint32_t word) {
        return _mm512_set1_epi32(static_cast<int>(word));
    }
    template <int Round>
    static SUMSTONE_LANES T Function(T b, T c, T d) {
        return _mm512_ternarylogic_epi32(d, b, c, Tables[Round]);
    }
    template <int Shift>
    static SUMSTONE_LANES T Rotate(T a) {
        return _mm512_rol_epi32(a, Shift);
    }
    static SUMSTONE_LANES T Load(const uint32_t* words) { return _mm512_loadu_si512(words); }
    static SUMSTONE_LANES void Store(uint32_t* words, T vector) {
        _mm512_storeu_si512(words, vector);
    }
    // Each lane's sixteen words loaded as a row and the 16 x 16 words transposed, in pairs of
    // words, then fours, then quarters.
    static SUMSTONE_LANES void Keep(T& vector) { asm("" : "+v"(vector)); }
    static SUMSTONE_LANES void Gather(T (&x)[16], const unsigned char* const* blocks,
                                      size_t offset) {
        __m512i r[16], t[16];
        for (int l = 0; l < Lanes; ++l) r[l] = _mm512_loadu_si512(blocks[l] + offset);
        // t[2j], t[2j+1]: in each quarter q, words 4q, 4q+1 and 4q+2, 4q+3 of lanes 2j, 2j+1.
        for (int j = 0; j < Lanes; j += 2) {
            t[j] = _mm512_unpacklo_epi32(r[j], r[j + 1]);
            t[j + 1] = _mm512_unpackhi_epi32(r[j], r[j + 1]);
        }
        // r[4m+w]: in each quarter q, word 4q+w of lanes 4m to 4m+3.
        for (int m = 0; m < Lanes; m += 4) {
            r[m] = _mm512_unpacklo_epi64(t[m], t[m + 2]);
            r[m + 1] = _mm512_unpackhi_epi64(t[m], t[m + 2]);
            r[m + 2] = _mm512_unpacklo_epi64(t[m + 1], t[m + 3]);
            r[m + 3] = _mm512_unpackhi_epi64(t[m + 1], t[m + 3]);
        }
        // Quarter q of r[w], r[4+w], r[8+w], r[12+w] become the quarters of x[4q+w].
        for (int w = 0; w < 4; ++w) {
            const __m512i p = _mm512_shuffle_i32x4(r[w], r[4 + w], 0x44);
            const __m512i q = _mm512_shuffle_i32x4(r[8 + w], r[12 + w], 0x44);
            const __m512i s = _mm512_shuffle_i32x4(r[w], r[4 + w], 0xEE);
            const __m512i u = _mm512_shuffle_i32x4(r[8 + w], r[12 + w], 0xEE);
            x[w] = _mm512_shuffle_i32x4(p, q, 0x88);
            x[4 + w] = _mm512_shuffle_i32x4(p, q, 0xDD);
            x[8 + w] = _mm512_shuffle_i32x4(s, u, 0x88);
            x[12 + w] = _mm512_shuffle_i32x4(s, u, 0xDD);
        }
    }
};

struct TOps8 {
    using T = __m256i;
    static constexpr int Lanes = 8;
    static SUMSTONE_LANES T Add(T a, T b) { return _mm256_add_epi32(a, b); }
    static SUMSTONE_LANES T Splat(uint32_t word) {
        return _mm256_set1_epi32(static_cast<int>(word));
    }
    template <int Round>
    static SUMSTONE_LANES T Function(T b, T c, T d) {
        return _mm256_ternarylogic_epi32(d, b, c, Tables[Round]);
    }
    template <int Shift>
    static SUMSTONE_LANES T Rotate(T a) {
        return _mm256_rol_epi32(a, Shift);
    }
    static SUMSTONE_LANES T Load(const uint32_t* words) { return LoadEight(words); }
    static SUMSTONE_LANES void Store(uint32_t* words, T vector) { StoreEight(words, vector); }
    static SUMSTONE_LANES void Keep(T& vector) { asm("" : "+v"(vector)); }
    static SUMSTONE_LANES void Gather(T (&x)[16], const unsigned char* const* blocks,
                                      size_t offset) {
        GatherEight(x, blocks, offset);
    }
};

// Two sets of sixteen lanes, each step done for one set and then the other. A step waits on
// the one before for four instructions in a row, while the core could start several a cycle:
// the second set's step runs in that wait. Measured on a Zen 5 core: 1.78 times the bytes of
// sixteen lanes in the same time, each lane 11% slower.
struct TOps32 {
    struct T {
        __m512i Low, High;
    };
    static constexpr int Lanes = 32;
    static SUMSTONE_LANES T Add(T a, T b) {
        return {TOps16::Add(a.Low, b.Low), TOps16::Add(a.High, b.High)};
    }
    static SUMSTONE_LANES T Splat(uint32_t word) {
        const __m512i splat = TOps16::Splat(word);
        return {splat, splat};
    }
    template <int Round>
    static SUMSTONE_LANES T Function(T b, T c, T d) {
        return {TOps16::Function<Round>(b.Low, c.Low, d.Low),
                TOps16::Function<Round>(b.High, c.High, d.High)};
    }
    template <int Shift>
    static SUMSTONE_LANES T Rotate(T a) {
        return {TOps16::Rotate<Shift>(a.Low), TOps16::Rotate<Shift>(a.High)};
    }
    static SUMSTONE_LANES T Load(const uint32_t* words) {
        return {TOps16::Load(words), TOps16::Load(words + 16)};
    }
    static SUMSTONE_LANES void Store(uint32_t* words, T vector) {
        TOps16::Store(words, vector.Low);
        TOps16::Store(words + 16, vector.High);
    }
    static SUMSTONE_LANES void Keep(T& vector) { asm("" : "+v"(vector.Low), "+v"(vector.High)); }
    static SUMSTONE_LANES void Gather(T (&x)[16], const unsigned char* const* blocks,
                                      size_t offset) {
        __m512i low[16], high[16];
        TOps16::Gather(low, blocks, offset);
        TOps16::Gather(high, blocks + 16, offset);
        for (int k = 0; k < 16; ++k) x[k] = {low[k], high[k]};
    }
};

// The legacy SSE code after these (the copies of the files' bytes) would wait on the dirty
// upper halves of the registers, hence the zeroupper.
__attribute__((target("avx512f,avx512vl"))) void Transform16(uint32_t* chains,
                                                             const unsigned char* const* blocks,
                                                             size_t count) {
    LaneTransform<TOps16>(chains, blocks, count);
    _mm256_zeroupper();
}

__attribute__((target("avx512f,avx512vl"))) void Transform8(uint32_t* chains,
                                                            const unsigned char* const* blocks,
                                                            size_t count) {
    LaneTransform<TOps8>(chains, blocks, count);
    _mm256_zeroupper();
}

__attribute__((target("avx512f,avx512vl"))) void Transform32(uint32_t* chains,
                                                             const unsigned char* const* blocks,
                                                             size_t count) {
    LaneTransform<TOps32>(chains, blocks, count);
    _mm256_zeroupper();
}

bool HasAvx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
}

}  // namespace

TMd5LanesTransform Md5LanesAvx512() { return HasAvx512() ? Transform16 : nullptr; }
TMd5LanesTransform Md5LanesAvx512Twice() { return HasAvx512() ? Transform32 : nullptr; }
TMd5LanesTransform Md5LanesAvx512Eight() { return HasAvx512() ? Transform8 : nullptr; }

#else

TMd5LanesTransform Md5LanesAvx512() { return nullptr; }
TMd5LanesTransform Md5LanesAvx512Twice() { return nullptr; }
TMd5LanesTransform Md5LanesAvx512Eight() { return nullptr; }

#endif
