// The digest algorithms that a published hash may be given in, and how their digits tell them
// apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// In order of strength; the field always shows the MD5, the others are computed only when a
// published hash asks for them.
enum class TDigestKind : uint8_t { Md5, Sha1, Sha256, Sha512 };

// How many kinds there are, for tables indexed by kind.
constexpr size_t DigestKindCount = 4;

// Returns the kind's name as the window's texts give it: "MD5", "SHA-1", "SHA-256", "SHA-512".
// Never fails.
const char* DigestKindName(TDigestKind kind);

// Returns how many hexadecimal digits the kind's digest has: 32, 40, 64, 128. Never fails.
size_t DigestKindDigits(TDigestKind kind);

// Returns the kind whose digest has `digits` hexadecimal digits; nothing for any other count.
// Never fails.
std::optional<TDigestKind> DigestKindOfDigits(size_t digits);

// A set of kinds. Never fails.
class TDigestKinds {
  public:
    bool Has(TDigestKind kind) const { return FBits & Bit(kind); }
    bool Empty() const { return FBits == 0; }
    void Add(TDigestKind kind) { FBits |= Bit(kind); }
    void Remove(TDigestKind kind) { FBits &= ~Bit(kind); }
    bool operator==(const TDigestKinds&) const = default;

  private:
    static uint8_t Bit(TDigestKind kind) { return uint8_t(1u << static_cast<unsigned>(kind)); }
    uint8_t FBits = 0;
};

// A file's digests as upper-case hexadecimal digits, one per kind; "" for a kind not computed.
using TDigestTexts = std::array<std::string, DigestKindCount>;

// Returns the digest text of `kind` in `texts`. Never fails.
inline const std::string& DigestText(const TDigestTexts& texts, TDigestKind kind) {
    return texts[static_cast<size_t>(kind)];
}
