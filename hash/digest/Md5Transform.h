// The MD5 compression function (RFC 1321): the portable one, and a faster one where the CPU
// has the instructions for it, chosen once at start.
#pragma once

#include <cstdint>

// Compresses one 64-byte block (sixteen words, each least significant byte first) into the
// four chaining words. Never fails.
using TMd5Transform = void (*)(uint32_t* chain, const unsigned char* block);

void Md5TransformPortable(uint32_t* chain, const unsigned char* block);

// The transform built for CPUs with AVX-512 (F and VL), or nullptr when this CPU lacks them or
// the build has none.
TMd5Transform Md5TransformAvx512();

// The fastest transform this CPU can run: chosen once, then the same for the process.
TMd5Transform Md5TransformChosen();
