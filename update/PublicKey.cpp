#include "update/PublicKey.h"

#include <sodium.h>

#include <algorithm>

namespace {

// minisign's public key in binary: the algorithm "Ed", the 8-byte key id and the Ed25519 key.
constexpr size_t AlgorithmSize = 2;
constexpr size_t PublicKeySize = AlgorithmSize + std::tuple_size_v<decltype(TPublicKey::KeyId)> +
                                 std::tuple_size_v<decltype(TPublicKey::Key)>;

static_assert(std::tuple_size_v<decltype(TPublicKey::Key)> == crypto_sign_PUBLICKEYBYTES);

// True when `text` holds only base64's own letters, with at most two "=" at its end. The
// library's reader takes some other bytes for letters, which would read a mistyped key as
// another key.
bool IsBase64Text(std::string_view text) {
    for (int i = 0; i < 2 && text.ends_with('='); ++i) text.remove_suffix(1);
    return std::all_of(text.begin(), text.end(), [](const char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '+' || c == '/';
    });
}

}  // namespace

std::optional<std::vector<unsigned char>> MinisignBytes(std::string_view text, size_t size) {
    // Decoding base64 needs no randomness, so a failed start does not matter here.
    [[maybe_unused]] static const bool started = sodium_init() >= 0;
    if (text.empty() || !IsBase64Text(text)) return std::nullopt;
    std::vector<unsigned char> bytes(size);
    size_t length = 0;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length != size)
        return std::nullopt;
    return bytes;
}

std::optional<TPublicKey> ParsePublicKey(std::string_view text) {
    const auto bytes = MinisignBytes(text, PublicKeySize);
    if (!bytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::nullopt;
    TPublicKey key;
    auto at = bytes->begin() + AlgorithmSize;
    std::copy(at, at + key.KeyId.size(), key.KeyId.begin());
    std::copy(at + key.KeyId.size(), bytes->end(), key.Key.begin());
    return key;
}
