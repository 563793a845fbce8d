// Whether a release comes from its publisher: the signed digest manifest of a release and the
// SHA-256 of each file it lists, checked against the publisher's minisign public key.
#pragma once

#include "platform/Exceptions.h"
#include "update/PublicKey.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

using TSha256 = std::array<unsigned char, 32>;

// A release that its publisher's key does not vouch for. The message is one line, a lower-case
// reason that reads after "Release not signed by the publisher: ".
class EUntrustedRelease : public Exception {
  public:
    using Exception::Exception;
};

// The SHA-256 of each file of a release, by its path as it is fetched (FetchedPath): a "\"
// between names, in the manifest or in the list, stands for "/".
class TReleaseManifest {
  public:
    // The digest of the file listed as `listedPath`, compared byte for byte once every "\" in
    // either reads as "/"; nullptr when the manifest holds no such path. The pointer lives as
    // long as the manifest.
    const TSha256* Find(std::string_view listedPath) const;

    using TDigests = std::map<std::string, TSha256, std::less<>>;

  private:
    explicit TReleaseManifest(TDigests digests) : FDigests(std::move(digests)) {}
    friend TReleaseManifest VerifyReleaseManifest(const TPublicKey&, std::string_view,
                                                  std::string_view, std::string_view);
    TDigests FDigests;
};

// The manifest of `release` (sha256sum's output: a line of 64 hex digits, two blanks or a blank
// and "*", then the listed path; sha256sum's "\" escapes; LF or CR LF line ends) once
// `signature` (a minisign signature file, prehashed or legacy) shows that the holder of
// `publicKey` signed it and named the release in its trusted comment as
// "sumstone-release " + release.
// Throws EUntrustedRelease when the signature file is malformed, the key ids differ, the signature
// or the trusted comment's signature does not verify, the trusted comment is not exactly
// "sumstone-release " + release, or the manifest is malformed (a line that is not a digest and a
// path, or a path listed twice with different digests).
TReleaseManifest VerifyReleaseManifest(const TPublicKey& publicKey, std::string_view manifest,
                                       std::string_view signature, std::string_view release);

// Incremental SHA-256, for checking a download as its bytes arrive. A copy goes on from where
// the hasher stood; a hasher moved from is as its copy would be.
class TSha256Hasher {
  public:
    TSha256Hasher();

    // Adds `bytes` to the digest. Never fails.
    void Update(std::string_view bytes);
    // The digest of every byte given since construction or the last Finish; the hasher then
    // starts afresh. Never fails.
    TSha256 Finish();

  private:
    // The size and alignment of the SHA-256 library's running state, which the hasher holds in
    // place so that no hasher is ever without one (checked against the library where it is
    // used).
    static constexpr size_t StateSize = 104;
    static constexpr size_t StateAlignment = 8;
    alignas(StateAlignment) std::array<unsigned char, StateSize> FState;
};
