#include "platform/PercentEscape.h"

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

namespace {

// The value of hexadecimal digit `c`, or -1 when it is none.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> PercentUnescaped(std::string_view text) {
    // The bytes between escapes go over a run at a time: byte by byte, a drop's list of
    // thousands of names kept the window from its files for a while.
    std::string plain;
    plain.reserve(text.size());
    for (;;) {
        const size_t percent = text.find('%');
        plain.append(text.substr(0, percent));
        if (percent == std::string_view::npos) return plain;
        const int high = percent + 2 < text.size() ? HexValue(text[percent + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[percent + 2]) : -1;
        if (low < 0) return std::nullopt;
        plain += static_cast<char>(high << 4 | low);
        text.remove_prefix(percent + 3);
    }
}
