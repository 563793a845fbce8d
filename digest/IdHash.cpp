#include "digest/IdHash.h"

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

}  // namespace

// Each digit goes straight to its place in a text of the full length: appending them one by
// one looks at the capacity for each, which cost a small file's digest more than its rendering.
std::string WordsToHex(std::span<const uint32_t> words) {
    std::string text(words.size() * 8, '\0');
    char* digit = text.data();
    for (uint32_t word : words) {
        for (int byte = 0; byte < 4; ++byte, word >>= 8) {
            *digit++ = HexDigits[(word >> 4) & 0xF];
            *digit++ = HexDigits[word & 0xF];
        }
    }
    return text;
}

std::string BytesToHex(std::span<const unsigned char> bytes) {
    std::string text(bytes.size() * 2, '\0');
    char* digit = text.data();
    for (const unsigned char byte : bytes) {
        *digit++ = HexDigits[byte >> 4];
        *digit++ = HexDigits[byte & 0xF];
    }
    return text;
}
