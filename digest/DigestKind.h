// The digest algorithms that a published hash may be given in: one table of what the program
// knows of each (its name, its digits, the labels and list files that name it, the digest behind
// it), so that no fact about an algorithm stands anywhere else.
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

struct TDigestKindFacts {
    TDigestKind Kind;
    // The name as the window's texts give it ("SHA-256"), and the article before it there ("an
    // MD5 hash", "a SHA-1 hash").
    const char* Name;
    const char* Article;
    // How many hexadecimal digits its digest has.
    size_t Digits;
    // What names it in a BSD-form list line ("SHA256 (a.iso) = ...") and on a download page's
    // label, upper case, as the tools (their --tag, BSD's own, OpenSSL's dgst) write it; "" past
    // the last.
    std::array<std::string_view, 3> Labels;
    // The ending of a file's own list in it (a.iso.sha256), and the name of a folder's
    // (SHA256SUMS).
    std::string_view OwnListEnding;
    std::string_view FolderListName;
    // libcrypto's name of its digest; null for MD5, which the MD5 engine computes.
    const char* LibcryptoName;
};

// Every kind, weakest first: indexed by TDigestKind.
inline constexpr std::array<TDigestKindFacts, DigestKindCount> DigestKinds = {{
    {TDigestKind::Md5, "MD5", "an", 32, {"MD5"}, ".md5", "MD5SUMS", nullptr},
    {TDigestKind::Sha1, "SHA-1", "a", 40, {"SHA1", "SHA-1"}, ".sha1", "SHA1SUMS", "SHA1"},
    {TDigestKind::Sha256,
     "SHA-256",
     "a",
     64,
     {"SHA256", "SHA-256", "SHA2-256"},
     ".sha256",
     "SHA256SUMS",
     "SHA256"},
    {TDigestKind::Sha512,
     "SHA-512",
     "a",
     128,
     {"SHA512", "SHA-512", "SHA2-512"},
     ".sha512",
     "SHA512SUMS",
     "SHA512"},
}};

// Returns the facts of `kind`. Never fails.
constexpr const TDigestKindFacts& FactsOf(TDigestKind kind) {
    return DigestKinds[static_cast<size_t>(kind)];
}

// Returns the kind's name as the window's texts give it: "MD5", "SHA-1", "SHA-256", "SHA-512".
// Never fails.
inline const char* DigestKindName(TDigestKind kind) { return FactsOf(kind).Name; }

// Returns how many hexadecimal digits the kind's digest has: 32, 40, 64, 128. Never fails.
inline size_t DigestKindDigits(TDigestKind kind) { return FactsOf(kind).Digits; }

// Returns the kind whose digest has `digits` hexadecimal digits; nothing for any other count.
// Never fails.
std::optional<TDigestKind> DigestKindOfDigits(size_t digits);

// Returns the kind that one of its Labels names, in any case; nothing for any other name. Never
// fails.
std::optional<TDigestKind> DigestKindOfLabel(std::string_view label);

// "MD5 has 32, SHA-1 40, SHA-256 64, SHA-512 128": every kind's digits, for a text that says why
// a run of digits is no hash. Never fails but for memory.
std::string DigestKindDigitsText();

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
