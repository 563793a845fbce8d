// The lines of a checksum list, as md5sum and its kin write them and in the BSD form.
#pragma once

#include "expect/PublishedHash.h"

#include <string>
#include <string_view>
#include <vector>

// One line of a checksum list: a file's name as listed (unescaped) and its published hash.
struct TListedHash {
    std::string Name;
    TPublishedHash Hash;
    bool operator==(const TListedHash&) const = default;
};

// Returns the checksum-list lines of `text` in their order: the form that md5sum, sha1sum,
// sha256sum and sha512sum write (digest, a blank, a blank or "*", name; a line that begins with
// "\" has "\\", "\n" and "\r" escapes in its name) and the BSD form "ALGO (name) = digest". Any
// other line (a comment, a signature, a digest whose length does not fit its algorithm) is
// skipped. Never fails but for memory.
std::vector<TListedHash> ParseChecksumList(std::string_view text);
