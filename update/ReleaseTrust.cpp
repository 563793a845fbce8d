#include "update/ReleaseTrust.h"

#include "platform/ChecksumNames.h"
#include "platform/LineList.h"
#include "update/UpdateFiles.h"

#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// minisign's signature in binary, base64 on its own line: the algorithm ("Ed" signs the file
// itself, "ED" its BLAKE2b-512 digest), the signer's key id and the Ed25519 signature.
constexpr size_t AlgorithmSize = 2;
constexpr size_t KeyIdSize = 8;
constexpr size_t SignatureSize = AlgorithmSize + KeyIdSize + crypto_sign_BYTES;
constexpr size_t PrehashSize = crypto_generichash_BYTES_MAX;  // BLAKE2b-512

constexpr std::string_view UntrustedPrefix = "untrusted comment: ";
constexpr std::string_view TrustedPrefix = "trusted comment: ";
// What the publisher's trusted comment says before the release version. Signed with the
// manifest, it keeps an old release's manifest from being served under a newer version.
constexpr std::string_view ReleaseCommentPrefix = "sumstone-release ";

// A reason quotes text that came from the server: keep it on one line and short.
constexpr size_t QuotedTextLimit = 80;

using TKeyId = std::array<unsigned char, KeyIdSize>;

static_assert(std::tuple_size_v<decltype(TPublicKey::KeyId)> == KeyIdSize);

struct TSignatureFile {
    bool Prehashed;
    TKeyId KeyId;
    std::array<unsigned char, crypto_sign_BYTES> Signature;
    std::string_view TrustedComment;
    std::array<unsigned char, crypto_sign_BYTES> GlobalSignature;
};

void StartSodium() {
    if (sodium_init() < 0) throw EUntrustedRelease("the signature library cannot be started");
}

// minisign writes the id as the hex of a little-endian number.
std::string KeyIdText(const TKeyId& id) {
    std::string text;
    char digits[3];
    for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
        std::snprintf(digits, sizeof digits, "%02X", *byte);
        text += digits;
    }
    return text;
}

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text.substr(0, QuotedTextLimit))
        quoted += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    if (text.size() > QuotedTextLimit) quoted += "...";
    return quoted + "\"";
}

TSignatureFile ParseSignatureFile(std::string_view text) {
    static const EUntrustedRelease malformed("the signature file is not in minisign's format");
    std::vector<std::string_view> lines = SplitLines(text);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (lines.size() != 4 || !lines[0].starts_with(UntrustedPrefix) ||
        !lines[2].starts_with(TrustedPrefix))
        throw malformed;
    const auto signature = MinisignBytes(lines[1], SignatureSize);
    const auto global = MinisignBytes(lines[3], crypto_sign_BYTES);
    if (!signature || !global || (*signature)[0] != 'E') throw malformed;
    TSignatureFile file;
    switch ((*signature)[1]) {
        case 'D':
            file.Prehashed = true;
            break;
        case 'd':
            file.Prehashed = false;
            break;
        default:
            throw malformed;
    }
    auto at = signature->begin() + AlgorithmSize;
    std::copy(at, at + KeyIdSize, file.KeyId.begin());
    std::copy(at + KeyIdSize, signature->end(), file.Signature.begin());
    file.TrustedComment = lines[2].substr(TrustedPrefix.size());
    std::copy(global->begin(), global->end(), file.GlobalSignature.begin());
    return file;
}

TReleaseManifest::TDigests ParseManifest(std::string_view manifest) {
    constexpr size_t DigitCount = 2 * std::tuple_size_v<TSha256>;
    TReleaseManifest::TDigests digests;
    size_t number = 0;
    for (std::string_view line : SplitLines(manifest)) {
        ++number;
        if (line.empty()) continue;
        const auto malformed = [&] {
            return EUntrustedRelease("line " + std::to_string(number) +
                                     " of the manifest is not a SHA-256 digest and a path");
        };
        // Only the form that sha256sum writes, which is what sign-release signs.
        const std::optional<TChecksumLine> parsed = ParseChecksumLine(line);
        TSha256 digest;
        size_t length = 0;
        if (!parsed || !parsed->ToolForm || parsed->Digits.size() != DigitCount ||
            sodium_hex2bin(digest.data(), digest.size(), parsed->Digits.data(), DigitCount, nullptr,
                           &length, nullptr) != 0 ||
            length != digest.size())
            throw malformed();
        const std::string& path = parsed->Name;
        // sha256sum writes a file named twice twice; the same file under both spellings of
        // its folders is one file too.
        const auto [entry, added] = digests.emplace(FetchedPath(path), digest);
        if (!added && entry->second != digest)
            throw EUntrustedRelease("the manifest lists " + Quoted(path) +
                                    " twice, with different digests");
    }
    return digests;
}

}  // namespace

const TSha256* TReleaseManifest::Find(std::string_view listedPath) const {
    const auto entry = FDigests.find(FetchedPath(listedPath));
    return entry == FDigests.end() ? nullptr : &entry->second;
}

TReleaseManifest VerifyReleaseManifest(const TPublicKey& publicKey, std::string_view manifest,
                                       std::string_view signature, std::string_view release) {
    StartSodium();
    const TSignatureFile file = ParseSignatureFile(signature);
    if (file.KeyId != publicKey.KeyId)
        throw EUntrustedRelease("the release is signed with key " + KeyIdText(file.KeyId) +
                                ", not with the publisher's key " + KeyIdText(publicKey.KeyId));

    const auto* message = reinterpret_cast<const unsigned char*>(manifest.data());
    size_t messageSize = manifest.size();
    std::array<unsigned char, PrehashSize> prehash;
    if (file.Prehashed) {
        crypto_generichash(prehash.data(), prehash.size(), message, messageSize, nullptr, 0);
        message = prehash.data();
        messageSize = prehash.size();
    }
    if (crypto_sign_verify_detached(file.Signature.data(), message, messageSize,
                                    publicKey.Key.data()) != 0)
        throw EUntrustedRelease("the signature does not match the manifest");

    // The trusted comment is signed together with the signature it follows.
    std::vector<unsigned char> signedComment(file.Signature.begin(), file.Signature.end());
    signedComment.insert(signedComment.end(), file.TrustedComment.begin(),
                         file.TrustedComment.end());
    if (crypto_sign_verify_detached(file.GlobalSignature.data(), signedComment.data(),
                                    signedComment.size(), publicKey.Key.data()) != 0)
        throw EUntrustedRelease("the trusted comment's signature does not verify");
    if (file.TrustedComment != std::string(ReleaseCommentPrefix) + std::string(release))
        throw EUntrustedRelease("the trusted comment " + Quoted(file.TrustedComment) +
                                " does not name release " + Quoted(release));

    return TReleaseManifest(ParseManifest(manifest));
}

namespace {

// The library's state in the hasher's bytes: a plain C structure, copied with them.
crypto_hash_sha256_state* StateIn(unsigned char* bytes) {
    return std::launder(reinterpret_cast<crypto_hash_sha256_state*>(bytes));
}

}  // namespace

TSha256Hasher::TSha256Hasher() {
    static_assert(sizeof(crypto_hash_sha256_state) == StateSize &&
                  alignof(crypto_hash_sha256_state) <= StateAlignment &&
                  std::is_trivially_copyable_v<crypto_hash_sha256_state>);
    // SHA-256 draws no randomness, so a failed start does not matter to it.
    [[maybe_unused]] static const bool started = sodium_init() >= 0;
    crypto_hash_sha256_init(new (FState.data()) crypto_hash_sha256_state);
}

void TSha256Hasher::Update(std::string_view bytes) {
    crypto_hash_sha256_update(StateIn(FState.data()),
                              reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

TSha256 TSha256Hasher::Finish() {
    TSha256 digest;
    crypto_hash_sha256_final(StateIn(FState.data()), digest.data());
    crypto_hash_sha256_init(StateIn(FState.data()));
    return digest;
}
