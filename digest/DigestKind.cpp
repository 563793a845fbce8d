#include "digest/DigestKind.h"

namespace {

struct TKindFacts {
    const char* Name;
    size_t Digits;
};

// Indexed by TDigestKind.
constexpr TKindFacts KindFacts[DigestKindCount] = {
    {"MD5", 32}, {"SHA-1", 40}, {"SHA-256", 64}, {"SHA-512", 128}};

}  // namespace

const char* DigestKindName(TDigestKind kind) { return KindFacts[static_cast<size_t>(kind)].Name; }

size_t DigestKindDigits(TDigestKind kind) { return KindFacts[static_cast<size_t>(kind)].Digits; }

std::optional<TDigestKind> DigestKindOfDigits(size_t digits) {
    for (size_t i = 0; i < DigestKindCount; ++i)
        if (KindFacts[i].Digits == digits) return static_cast<TDigestKind>(i);
    return std::nullopt;
}
