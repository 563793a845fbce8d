/*
 * Spells 32-bit words as upper-case hexadecimal, eight digits each, lowest byte first.
 */
#include "IdHash.h"

std::string WordsToHex(std::span<const uint32_t> words) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(words.size() * 8);
    for (uint32_t word : words) {
        for (int byte = 0; byte < 4; ++byte, word >>= 8) {
            // High nibble before low, so 0x67452301 gives "01234567".
            text += Digits[(word >> 4) & 0xF];
            text += Digits[word & 0xF];
        }
    }
    return text;
}
