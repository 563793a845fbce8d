// Multi-buffer MD5: one transform call compresses blocks of several messages at once, one
// message per 32-bit lane of the vector registers, each lane with a chain of its own. MD5 is
// serial within a message, so this is how one core digests several files in the time of one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Compresses `count` 64-byte blocks of each lane, lane l's in a row at blocks[l], into that
// lane's chain. The chains lie word by word: word w (A, B, C, D) of lane l at
// chains[w * lanes + l]. Every lane takes `count` blocks: a lane without a message points at
// blocks that do not matter, and its chain is of no use. Never fails.
using TMd5LanesTransform = void (*)(uint32_t* chains, const unsigned char* const* blocks,
                                    size_t count);

struct TMd5LanesChoice {
    const char* Name;  // as SUMSTONE_MD5_TRANSFORM names it: "avx512x16", "avx2x8"
    int Lanes;
    TMd5LanesTransform Transform;
};

// The lanes transforms built for CPUs with AVX-512 (F and VL; 16 lanes, 32 in two sets of
// registers side by side, and 8 in the narrower registers) and AVX2 (8 lanes), or nullptr when
// this CPU lacks the instructions or the build has none.
TMd5LanesTransform Md5LanesAvx512();
TMd5LanesTransform Md5LanesAvx512Twice();
TMd5LanesTransform Md5LanesAvx512Eight();
TMd5LanesTransform Md5LanesAvx2();

// The lanes transforms this CPU can run, the widest first; empty when it runs none. Never
// fails.
std::span<const TMd5LanesChoice> Md5LanesTransforms();

// Returns the candidate that digests `lanes` files at once fastest, each timed on a few
// blocks per lane as the one-lane transforms are: of those with that many lanes, the one whose
// call takes least time (every lane costs the same whether it has a file or not); when none
// has that many, the one fastest per lane. nullptr when there is none. Never fails.
const TMd5LanesChoice* Md5LanesFastest(std::span<const TMd5LanesChoice> candidates, int lanes);

// The lanes transform of this process for `lanes` files at once, or nullptr when the CPU runs
// none: the one SUMSTONE_MD5_TRANSFORM names when it names one of them, else by timing, timed
// on the first call; then the same for the life of the process. Never fails.
const TMd5LanesChoice* Md5LanesChosen(int lanes = 16);
