// The roots of the hash classes: the 128-bit digest value and its rendering as hexadecimal text.
#pragma once

#include "digest/DigestWatch.h"
#include "platform/Stream.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

// A 128-bit digest: the words A, B, C, D. Its byte form is the words in that order, each least
// significant byte first, which is the digest byte order of MD4 and MD5.
using TDigest128 = std::array<uint32_t, 4>;

// Returns 8 * words.size() upper-case hexadecimal digits: the words' bytes in memory order, each
// word least significant byte first, each byte high four bits first. Never fails.
std::string WordsToHex(std::span<const uint32_t> words);

// Returns 2 * bytes.size() upper-case hexadecimal digits, each byte high four bits first, as
// the SHA digests are written. Never fails.
std::string BytesToHex(std::span<const unsigned char> bytes);

// Base of all hash classes.
class TIdHash {
  public:
    virtual ~TIdHash() = default;
};

// Hashes whose result is 128 bits.
class TIdHash128 : public TIdHash {
  public:
    // Digests every byte of `stream`, which stands at its first byte. Throws EReadError when
    // the stream cannot deliver all of its bytes.
    virtual TDigest128 DigestStream(TStream& stream) = 0;

    // Returns the digest as 32 upper-case hexadecimal digits in the digest's byte order.
    // Needs no object. Never fails.
    static std::string DigestToHex(const TDigest128& digest) { return WordsToHex(digest); }

    // Has the digests that follow watched by `watch` (not owned; nullptr for none): stopped,
    // counted and tapped. Never fails.
    void SetWatch(const TDigestWatch* watch) { FWatch = watch; }

  protected:
    const TDigestWatch* FWatch = nullptr;
};
