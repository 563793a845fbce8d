// The digests beside the MD5 that a published hash may ask for (SHA-1, SHA-256, SHA-512),
// computed by OpenSSL's libcrypto from the same bytes that the MD5 reads, so a file is read once.
#pragma once

#include "digest/DigestKind.h"

#include <array>
#include <cstddef>
#include <memory>

class TExtraDigests {
  public:
    // Starts a digest of each kind in `kinds` but MD5, which the MD5 engine computes. With
    // none, Update costs nothing. Throws Exception when libcrypto cannot start one (it has no
    // such algorithm, memory ran out).
    explicit TExtraDigests(TDigestKinds kinds);
    ~TExtraDigests();
    TExtraDigests(const TExtraDigests&) = delete;
    TExtraDigests& operator=(const TExtraDigests&) = delete;

    // True when at least one digest is computed here.
    bool Any() const { return !FKinds.Empty(); }
    TDigestKinds Kinds() const { return FKinds; }

    // Feeds the next `count` bytes of the file to every digest. Throws Exception when
    // libcrypto fails.
    void Update(const unsigned char* bytes, size_t count);

    // Ends the digests and writes each one's upper-case hexadecimal digits into its slot of
    // `texts`, leaving the other slots as they are. Update may not follow. Throws Exception when
    // libcrypto fails.
    void Finish(TDigestTexts& texts);

  private:
    struct TContextFree {
        void operator()(void* context) const;
    };
    TDigestKinds FKinds;
    // libcrypto's digest contexts, by kind; null for the kinds not asked for.
    std::array<std::unique_ptr<void, TContextFree>, DigestKindCount> FContexts;
};
