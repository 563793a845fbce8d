// A publisher's minisign public key, as the update setting names it and release trust checks with
// it; apart from both, so that the setting's reader and the signature check each stand on it.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// A publisher's minisign public key: the id that its signatures name and the Ed25519 key.
struct TPublicKey {
    std::array<unsigned char, 8> KeyId;
    std::array<unsigned char, 32> Key;
    bool operator==(const TPublicKey&) const = default;
};

// The key of a minisign public key line as `minisign -G` prints it (the base64 text alone, no
// comment and no blanks); nothing when `text` is not one. Never fails.
std::optional<TPublicKey> ParsePublicKey(std::string_view text);

// The bytes of a minisign base64 line (standard padded base64) when they are exactly `size`
// bytes; nothing when `text` holds anything else. Never fails but for memory.
std::optional<std::vector<unsigned char>> MinisignBytes(std::string_view text, size_t size);
