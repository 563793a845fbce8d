// The lanes transform for CPUs with AVX-512: sixteen messages in the sixteen 32-bit lanes of
// the 512-bit registers. Every round function is one three-input logic instruction and the
// rotation one instruction; the blocks' words reach their lanes by a 16 x 16 transposition.
#include "Md5Lanes.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

// GCC 12 warns of the undefined first operand that its own unpack intrinsics pass on.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define SUMSTONE_LANES __attribute__((target("avx512f"), always_inline))
#include "Md5LaneSteps.h"

namespace {

constexpr int Lanes = 16;

struct TOps {
    using T = __m512i;
    static SUMSTONE_LANES T Add(T a, T b) { return _mm512_add_epi32(a, b); }
    static SUMSTONE_LANES T Splat(uint32_t word) {
        return _mm512_set1_epi32(static_cast<int>(word));
    }
    // Truth tables for the three-input logic instruction, with b, c, d as its first, second
    // and third input (0xF0, 0xCC, 0xAA): F, G, H, I by round.
    template <int Round>
    static SUMSTONE_LANES T Function(T b, T c, T d) {
        constexpr int Tables[4] = {0xCA, 0xE4, 0x96, 0x39};
        return _mm512_ternarylogic_epi32(b, c, d, Tables[Round]);
    }
    template <int Shift>
    static SUMSTONE_LANES T Rotate(T a) {
        return _mm512_rol_epi32(a, Shift);
    }
};

// Word k of every lane's block `offset` bytes on, in x[k]: each lane's sixteen words loaded as
// a row and the 16 x 16 words transposed, in pairs of words, then fours, then quarters.
SUMSTONE_LANES inline void Gather(__m512i (&x)[16], const unsigned char* const* blocks,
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

__attribute__((target("avx512f"))) void Transform(uint32_t* chains,
                                                  const unsigned char* const* blocks,
                                                  size_t count) {
    __m512i chain[4];
    for (int w = 0; w < 4; ++w) chain[w] = _mm512_loadu_si512(chains + w * Lanes);
    for (size_t offset = 0; count > 0; --count, offset += 64) {
        __m512i x[16];
        Gather(x, blocks, offset);
        LaneBlock<TOps>(chain, x);
    }
    for (int w = 0; w < 4; ++w) _mm512_storeu_si512(chains + w * Lanes, chain[w]);
    // The legacy SSE code after us (the copies of the files' bytes) would wait on the dirty
    // upper halves of the registers.
    _mm256_zeroupper();
}

}  // namespace

TMd5LanesTransform Md5LanesAvx512() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return Transform;
    return nullptr;
}

#else

TMd5LanesTransform Md5LanesAvx512() { return nullptr; }

#endif
