// The lanes transform for CPUs with AVX2: eight messages in the eight 32-bit lanes of the
// 256-bit registers. The round functions are those of the portable transform and a rotation
// is two shifts and an or.
#include "digest/Md5Lanes.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))

#define SUMSTONE_LANES __attribute__((target("avx2"), always_inline))
#include "digest/Md5LaneSteps.h"

namespace {

struct TOps {
    using T = __m256i;
    static constexpr int Lanes = 8;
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
    static SUMSTONE_LANES T Load(const uint32_t* words) { return LoadEight(words); }
    static SUMSTONE_LANES void Store(uint32_t* words, T vector) { StoreEight(words, vector); }
    static SUMSTONE_LANES void Keep(T& vector) { asm("" : "+v"(vector)); }
    static SUMSTONE_LANES void Gather(T (&x)[16], const unsigned char* const* blocks,
                                      size_t offset) {
        GatherEight(x, blocks, offset);
    }
};

__attribute__((target("avx2"))) void Transform(uint32_t* chains, const unsigned char* const* blocks,
                                               size_t count) {
    LaneTransform<TOps>(chains, blocks, count);
    // The legacy SSE code after us (the copies of the files' bytes) would wait on the dirty
    // upper halves of the registers.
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
