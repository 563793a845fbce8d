// The lanes transform for CPUs with AVX2: eight messages in the eight 32-bit lanes of the
// 256-bit registers. The round functions are those of the portable transform and a rotation
// is two shifts and an or; the blocks' words reach their lanes by two 8 x 8 transpositions.
#include "Md5Lanes.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#define SUMSTONE_LANES __attribute__((target("avx2"), always_inline))
#include "Md5LaneSteps.h"

namespace {

constexpr int Lanes = 8;

struct TOps {
    using T = __m256i;
    static SUMSTONE_LANES T Add(T a, T b) { return _mm256_add_epi32(a, b); }
    static SUMSTONE_LANES T Splat(uint32_t word) {
        return _mm256_set1_epi32(static_cast<int>(word));
    }
    template <int Round>
    static SUMSTONE_LANES T Function(T b, T c, T d) {
        if constexpr (Round == 0) {  // F = d ^ (b & (c ^ d))
            return _mm256_xor_si256(d, _mm256_and_si256(b, _mm256_xor_si256(c, d)));
        } else if constexpr (Round == 1) {  // G = (b & d) | (c & ~d)
            return _mm256_or_si256(_mm256_and_si256(b, d), _mm256_andnot_si256(d, c));
        } else if constexpr (Round == 2) {  // H = b ^ c ^ d
            return _mm256_xor_si256(b, _mm256_xor_si256(c, d));
        } else {  // I = c ^ (b | ~d)
            const __m256i notD = _mm256_xor_si256(d, _mm256_set1_epi32(-1));
            return _mm256_xor_si256(c, _mm256_or_si256(b, notD));
        }
    }
    template <int Shift>
    static SUMSTONE_LANES T Rotate(T a) {
        return _mm256_or_si256(_mm256_slli_epi32(a, Shift), _mm256_srli_epi32(a, 32 - Shift));
    }
};

// Words `half` * 8 to `half` * 8 + 7 of every lane's block `offset` bytes on, into x: each
// lane's eight words loaded as a row and the 8 x 8 words transposed, in pairs of words, then
// fours, then halves.
SUMSTONE_LANES inline void GatherHalf(__m256i (&x)[16], const unsigned char* const* blocks,
                                      size_t offset, int half) {
    __m256i r[8], t[8];
    for (int l = 0; l < Lanes; ++l)
        r[l] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blocks[l] + offset + 32 * half));
    // t[2j], t[2j+1]: in each half q, words 4q, 4q+1 and 4q+2, 4q+3 of lanes 2j, 2j+1.
    for (int j = 0; j < Lanes; j += 2) {
        t[j] = _mm256_unpacklo_epi32(r[j], r[j + 1]);
        t[j + 1] = _mm256_unpackhi_epi32(r[j], r[j + 1]);
    }
    // r[4m+w]: in each half q, word 4q+w of lanes 4m to 4m+3.
    for (int m = 0; m < Lanes; m += 4) {
        r[m] = _mm256_unpacklo_epi64(t[m], t[m + 2]);
        r[m + 1] = _mm256_unpackhi_epi64(t[m], t[m + 2]);
        r[m + 2] = _mm256_unpacklo_epi64(t[m + 1], t[m + 3]);
        r[m + 3] = _mm256_unpackhi_epi64(t[m + 1], t[m + 3]);
    }
    // Half q of r[w] and r[4+w] become the halves of word 4q+w.
    for (int w = 0; w < 4; ++w) {
        x[8 * half + w] = _mm256_permute2x128_si256(r[w], r[4 + w], 0x20);
        x[8 * half + 4 + w] = _mm256_permute2x128_si256(r[w], r[4 + w], 0x31);
    }
}

__attribute__((target("avx2"))) void Transform(uint32_t* chains, const unsigned char* const* blocks,
                                               size_t count) {
    __m256i chain[4];
    for (int w = 0; w < 4; ++w)
        chain[w] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chains + w * Lanes));
    for (size_t offset = 0; count > 0; --count, offset += 64) {
        __m256i x[16];
        GatherHalf(x, blocks, offset, 0);
        GatherHalf(x, blocks, offset, 1);
        LaneBlock<TOps>(chain, x);
    }
    for (int w = 0; w < 4; ++w)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(chains + w * Lanes), chain[w]);
    _mm256_zeroupper();
}

}  // namespace

TMd5LanesTransform Md5LanesAvx2() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return Transform;
    return nullptr;
}

#else

TMd5LanesTransform Md5LanesAvx2() { return nullptr; }

#endif
