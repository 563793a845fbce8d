/*
 * Escapes byte by byte, leaving the choice to the caller's predicate.
 */
#include "PercentEscape.h"

std::string PercentEscaped(std::string_view text, bool (*stays)(unsigned char)) {
    static const char digits[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size());
    for (const char ch : text) {
        // Unsigned, so that 0xE9 indexes digits 14 and 9 ("%E9") rather than a negative place.
        const auto byte = static_cast<unsigned char>(ch);
        if (stays(byte)) {
            escaped += ch;
        } else {
            escaped += '%';
            escaped += digits[byte >> 4];
            escaped += digits[byte & 0x0F];
        }
    }
    return escaped;
}
