// A hash as a download page publishes it, read from what the user gave: the digits alone or a
// labelled line, and why a text plainly meant as one is none.
#pragma once

#include "digest/DigestKind.h"

#include <optional>
#include <string>
#include <string_view>

struct TPublishedHash {
    TDigestKind Kind;
    std::string Digits;  // upper case
    bool operator==(const TPublishedHash&) const = default;
};

// Returns `text` as a published hash when it is one, with blanks and line breaks around it: 32,
// 40, 64 or 128 hexadecimal digits (MD5, SHA-1, SHA-256, SHA-512) in either case, or one line
// as download pages label them, "<label><blanks, ":" or "="><digits>" ("SHA-512: 8f3c...",
// "sha256sum = ...", "MD5 hash: ..."), whose label names the algorithm in any case and whose
// digits are as many as that algorithm's; nothing otherwise. Never fails but for memory.
std::optional<TPublishedHash> ParsePublishedHash(std::string_view text);

// Returns `digits` (hexadecimal, either case) as the published hash of the kind that has as many;
// nothing for a count that is no kind's. Never fails but for memory.
std::optional<TPublishedHash> PublishedHashOfDigits(std::string_view digits);

// Returns what keeps `text` from being a published hash when it was plainly meant as one: a
// labelled line whose digits are too few or too many for its algorithm, or a run of hexadecimal
// digits as long as no algorithm's; "" for a published hash and for any other text. For what
// the user typed, not the clipboard, which often holds unrelated text. Never fails but for
// memory.
std::string PublishedHashProblem(std::string_view text);
