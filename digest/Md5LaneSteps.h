// The 64 steps of MD5 on vectors of lanes, one message per lane, written once for every
// instruction set, and the transform's loop over blocks around them: the file that includes
// this defines SUMSTONE_LANES as the attributes of its vector code (the target and
// always_inline), and an ops class with
//   using T = (a vector of 32-bit lanes); static constexpr int Lanes;
//   static T Add(T, T); static T Splat(uint32_t);
//   template <int Round> static T Function(T b, T c, T d);   // F, G, H, I for rounds 0-3
//   template <int Shift> static T Rotate(T);
//   static T Load(const uint32_t*); static void Store(uint32_t*, T);
//   static void Gather(T (&x)[16], const unsigned char* const* blocks, size_t offset);
//   static void Keep(T&);  // an empty asm over the vector: the compiler cannot see into it
// where Gather puts word k of every lane's block `offset` bytes on in x[k]. The step table
// itself is Md5Steps.h's. Everything here has internal linkage: each file compiles it for its
// own instruction set.
#pragma once

#include "digest/Md5Steps.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#ifndef SUMSTONE_LANES
#error "define SUMSTONE_LANES as the attributes of the vector code before including this"
#endif

namespace {

// Step I of the table on the chaining words v = A, B, C, D of every lane, with the block's
// sixteen words x, each a vector of the lanes' words.
template <class Ops, size_t I>
SUMSTONE_LANES inline void LaneStep(typename Ops::T (&v)[4], const typename Ops::T (&x)[16]) {
    using R = TMd5Roles<I>;
    typename Ops::T& a = v[R::A];
    const typename Ops::T b = v[R::B], c = v[R::C], d = v[R::D];
    // The message word and constant go in first: only the function and what follows wait on b.
    // The compiler may not see through the sum, or it would reorder the additions and put
    // two of them after the function, on the path from one step to the next.
    typename Ops::T early = Ops::Add(a, Ops::Add(x[R::Step.Word], Ops::Splat(R::Step.Constant)));
    Ops::Keep(early);
    a = Ops::Add(early, Ops::template Function<R::Round>(b, c, d));
    a = Ops::Add(Ops::template Rotate<R::Step.Shift>(a), b);
}

template <class Ops, size_t... I>
SUMSTONE_LANES inline void LaneSteps(typename Ops::T (&v)[4], const typename Ops::T (&x)[16],
                                     std::index_sequence<I...>) {
    (LaneStep<Ops, I>(v, x), ...);
}

// The transform (TMd5LanesTransform) over Ops::Lanes lanes.
template <class Ops>
SUMSTONE_LANES inline void LaneTransform(uint32_t* chains, const unsigned char* const* blocks,
                                         size_t count) {
    typename Ops::T chain[4];
    for (int w = 0; w < 4; ++w) chain[w] = Ops::Load(chains + w * Ops::Lanes);
    for (size_t offset = 0; count > 0; --count, offset += 64) {
        typename Ops::T x[16];
        Ops::Gather(x, blocks, offset);
        typename Ops::T v[4] = {chain[0], chain[1], chain[2], chain[3]};
        LaneSteps<Ops>(v, x, std::make_index_sequence<Md5Steps.size()>{});
        for (int w = 0; w < 4; ++w) chain[w] = Ops::Add(chain[w], v[w]);
    }
    for (int w = 0; w < 4; ++w) Ops::Store(chains + w * Ops::Lanes, chain[w]);
}

}  // namespace

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace {

// Gather for eight lanes of 256 bits: each lane's words loaded eight at a time as a row, and
// each 8 x 8 of words transposed, in pairs of words, then fours, then halves.
SUMSTONE_LANES inline void GatherEight(__m256i (&x)[16], const unsigned char* const* blocks,
                                       size_t offset) {
    for (int half = 0; half < 2; ++half) {
        __m256i r[8], t[8];
        for (int l = 0; l < 8; ++l)
            r[l] = _mm256_loadu_si256(
                reinterpret_cast<const __m256i*>(blocks[l] + offset + 32 * half));
        // t[2j], t[2j+1]: in each half q, words 4q, 4q+1 and 4q+2, 4q+3 of lanes 2j, 2j+1.
        for (int j = 0; j < 8; j += 2) {
            t[j] = _mm256_unpacklo_epi32(r[j], r[j + 1]);
            t[j + 1] = _mm256_unpackhi_epi32(r[j], r[j + 1]);
        }
        // r[4m+w]: in each half q, word 4q+w of lanes 4m to 4m+3.
        for (int m = 0; m < 8; m += 4) {
            r[m] = _mm256_unpacklo_epi64(t[m], t[m + 2]);
            r[m + 1] = _mm256_unpackhi_epi64(t[m], t[m + 2]);
            r[m + 2] = _mm256_unpacklo_epi64(t[m + 1], t[m + 3]);
            r[m + 3] = _mm256_unpackhi_epi64(t[m + 1], t[m + 3]);
        }
        // Half q of r[w] and r[4+w] become the halves of word 4q+w of this half.
        for (int w = 0; w < 4; ++w) {
            x[8 * half + w] = _mm256_permute2x128_si256(r[w], r[4 + w], 0x20);
            x[8 * half + 4 + w] = _mm256_permute2x128_si256(r[w], r[4 + w], 0x31);
        }
    }
}

SUMSTONE_LANES inline __m256i LoadEight(const uint32_t* words) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words));
}

SUMSTONE_LANES inline void StoreEight(uint32_t* words, __m256i vector) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(words), vector);
}

}  // namespace

#endif
