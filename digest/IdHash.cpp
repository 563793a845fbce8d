#include "digest/IdHash.h"

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

}  // namespace

std::string WordsToHex(std::span<const uint32_t> words) {
    std::string text;
    text.reserve(words.size() * 8);
    for (uint32_t word : words) {
        for (int byte = 0; byte < 4; ++byte, word >>= 8) {
            text += HexDigits[(word >> 4) & 0xF];
            text += HexDigits[word & 0xF];
        }
    }
    return text;
}

std::string BytesToHex(std::span<const unsigned char> bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const unsigned char byte : bytes) {
        text += HexDigits[byte >> 4];
        text += HexDigits[byte & 0xF];
    }
    return text;
}
