// The MD5 compression function (RFC 1321): a portable one, and others for CPUs with the
// instructions for them; each process runs the one that is fastest on its CPU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Compresses `count` 64-byte blocks in a row (each sixteen words, each word least significant
// byte first) into the four chaining words. Never fails.
using TMd5Transform = void (*)(uint32_t* chain, const unsigned char* blocks, size_t count);

struct TMd5TransformChoice {
    const char* Name;  // as SUMSTONE_MD5_TRANSFORM names it: "portable", "avx512"
    TMd5Transform Transform;
};

void Md5TransformPortable(uint32_t* chain, const unsigned char* blocks, size_t count);

// The transform built for CPUs with AVX-512 (F and VL), or nullptr when this CPU lacks them or
// the build has none.
TMd5Transform Md5TransformAvx512();

// The transforms this CPU can run, the portable one first. Never fails.
std::span<const TMd5TransformChoice> Md5Transforms();

// Returns the candidate that digested a few blocks fastest, timed in turn, a few rounds, best
// round each (about 0.3 ms for two). `candidates` must not be empty. Never fails.
const TMd5TransformChoice& Md5TransformFastest(std::span<const TMd5TransformChoice> candidates);

// True when `forced` (names separated by commas, or nullptr) holds `name`. Never fails.
bool Md5TransformNamed(const char* forced, const char* name);

// Returns the candidate that `forced` names when there is one, else the fastest of them. Never
// fails.
const TMd5TransformChoice& Md5TransformChoose(std::span<const TMd5TransformChoice> candidates,
                                              const char* forced);

// The transform of this process: chosen on the first call from Md5Transforms(), by a name in
// the environment variable SUMSTONE_MD5_TRANSFORM when it names one of them (for tests and the
// bench; it may name a lanes transform too, as "avx512,avx2x8"), else by timing; then the same
// for the life of the process. Never fails.
const TMd5TransformChoice& Md5TransformChosen();
