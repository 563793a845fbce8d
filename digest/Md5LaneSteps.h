// The 64 steps of MD5 on vectors of lanes, one message per lane, written once for every
// instruction set: the file that includes this defines SUMSTONE_LANES as the attributes of its
// vector code (the target and always_inline), and an ops class with
//   using T = (a vector of 32-bit lanes);
//   static T Add(T, T); static T Splat(uint32_t);
//   template <int Round> static T Function(T b, T c, T d);   // F, G, H, I for rounds 0-3
//   template <int Shift> static T Rotate(T);
// The step table itself is Md5Steps.h's.
#pragma once

#include "Md5Steps.h"

#include <cstddef>
#include <utility>

#ifndef SUMSTONE_LANES
#error "define SUMSTONE_LANES as the attributes of the vector code before including this"
#endif

// Step I of the table on the chaining words v = A, B, C, D of every lane, with the block's
// sixteen words x, each a vector of the lanes' words.
template <class Ops, size_t I>
SUMSTONE_LANES inline void LaneStep(typename Ops::T (&v)[4], const typename Ops::T (&x)[16]) {
    using R = TMd5Roles<I>;
    typename Ops::T& a = v[R::A];
    const typename Ops::T b = v[R::B], c = v[R::C], d = v[R::D];
    // The message word and constant go in first: only the function and what follows wait on b.
    a = Ops::Add(a, Ops::Add(x[R::Step.Word], Ops::Splat(R::Step.Constant)));
    a = Ops::Add(a, Ops::template Function<R::Round>(b, c, d));
    a = Ops::Add(Ops::template Rotate<R::Step.Shift>(a), b);
}

template <class Ops, size_t... I>
SUMSTONE_LANES inline void LaneSteps(typename Ops::T (&v)[4], const typename Ops::T (&x)[16],
                                     std::index_sequence<I...>) {
    (LaneStep<Ops, I>(v, x), ...);
}

// One block of every lane, its words already gathered by lane: the four rounds, added into the
// chaining words.
template <class Ops>
SUMSTONE_LANES inline void LaneBlock(typename Ops::T (&chain)[4], const typename Ops::T (&x)[16]) {
    typename Ops::T v[4] = {chain[0], chain[1], chain[2], chain[3]};
    LaneSteps<Ops>(v, x, std::make_index_sequence<Md5Steps.size()>{});
    for (int i = 0; i < 4; ++i) chain[i] = Ops::Add(chain[i], v[i]);
}
