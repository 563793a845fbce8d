/*
 * Looks up a digest kind by digit count or by label with linear scans of DigestKinds, and builds
 * the digit summary from the same table, whose row order is checked at compile time.
 */
#include "digest/DigestKind.h"

#include <cctype>

namespace {

// A row out of place would make FactsOf return another kind's facts, so it stops the build.
constexpr bool TableFollowsTheKinds() {
    for (size_t i = 0; i < DigestKindCount; ++i)
        if (static_cast<size_t>(DigestKinds[i].Kind) != i) return false;
    return true;
}
static_assert(TableFollowsTheKinds(), "DigestKinds is indexed by TDigestKind");

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter: toupper is undefined for a negative char other than EOF.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

std::optional<TDigestKind> DigestKindOfDigits(size_t digits) {
    for (const TDigestKindFacts& facts : DigestKinds)
        if (facts.Digits == digits) return facts.Kind;
    return std::nullopt;
}

std::optional<TDigestKind> DigestKindOfLabel(std::string_view label) {
    // Unused Labels places are empty, so an empty label would otherwise match MD5's second one.
    if (label.empty()) return std::nullopt;
    for (const TDigestKindFacts& facts : DigestKinds)
        for (std::string_view name : facts.Labels)
            if (SameLetters(name, label)) return facts.Kind;
    return std::nullopt;
}

std::string DigestKindDigitsText() {
    std::string text;
    for (const TDigestKindFacts& facts : DigestKinds) {
        // Empty text marks the first row: "MD5 has 32", then ", SHA-1 40".
        text +=
            text.empty() ? std::string(facts.Name) + " has " : std::string(", ") + facts.Name + " ";
        text += std::to_string(facts.Digits);
    }
    return text;
}
