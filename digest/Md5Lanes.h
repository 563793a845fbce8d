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

// The lanes transforms built for CPUs with AVX-512 (F; 16 lanes) and AVX2 (8 lanes),
// or nullptr when this CPU lacks the instructions or the build has none.
TMd5LanesTransform Md5LanesAvx512();
TMd5LanesTransform Md5LanesAvx2();

// The lanes transforms this CPU can run, the widest first; empty when it runs none. Never
// fails.
std::span<const TMd5LanesChoice> Md5LanesTransforms();

// Returns the candidate that digested a few blocks per lane fastest, timed as the one-lane
// transforms are; nullptr when there is none. Never fails.
const TMd5LanesChoice* Md5LanesFastest(std::span<const TMd5LanesChoice> candidates);

// The lanes transform of this process, or nullptr when the CPU runs none: chosen on the first
// call, by a name in SUMSTONE_MD5_TRANSFORM when it names one of them, else by timing; then
// the same for the life of the process. Never fails.
const TMd5LanesChoice* Md5LanesChosen();
