/*
 * Runs one libcrypto context per requested kind over the same bytes: the constructor starts them,
 * Update feeds each in turn, and Finish turns each result into hex. A null context marks a kind to
 * skip.
 */
#include "digest/ExtraDigests.h"

#include "digest/IdHash.h"
#include "platform/Exceptions.h"

#include <openssl/evp.h>

#include <string>

namespace {

// libcrypto's algorithm for `kind`; MD5 is never asked of it.
const EVP_MD* Algorithm(TDigestKind kind) {
    const char* name = FactsOf(kind).LibcryptoName;
    // A null result makes EVP_DigestInit_ex fail on the new context, so an unavailable algorithm
    // ends in ThrowDigestFailure.
    return name ? EVP_get_digestbyname(name) : nullptr;
}

[[noreturn]] void ThrowDigestFailure(TDigestKind kind) {
    throw Exception(std::string("Cannot compute the ") + DigestKindName(kind) + " digest");
}

}  // namespace

void TExtraDigests::TContextFree::operator()(void* context) const {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context));
}

TExtraDigests::TExtraDigests(TDigestKinds kinds) {
    // Removed before FKinds is stored, so Any and Kinds leave MD5 out too.
    kinds.Remove(TDigestKind::Md5);
    FKinds = kinds;
    for (size_t i = 0; i < DigestKindCount; ++i) {
        const auto kind = static_cast<TDigestKind>(i);
        if (!FKinds.Has(kind)) continue;
        // Owned before it is initialised, so a throw below frees it and the earlier contexts.
        FContexts[i].reset(EVP_MD_CTX_new());
        auto* context = static_cast<EVP_MD_CTX*>(FContexts[i].get());
        if (!context || EVP_DigestInit_ex(context, Algorithm(kind), nullptr) != 1)
            ThrowDigestFailure(kind);
    }
}

TExtraDigests::~TExtraDigests() = default;

void TExtraDigests::Update(const unsigned char* bytes, size_t count) {
    for (size_t i = 0; i < DigestKindCount; ++i)
        if (FContexts[i] &&
            EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(FContexts[i].get()), bytes, count) != 1)
            ThrowDigestFailure(static_cast<TDigestKind>(i));
}

void TExtraDigests::Finish(TDigestTexts& texts) {
    for (size_t i = 0; i < DigestKindCount; ++i) {
        if (!FContexts[i]) continue;
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(FContexts[i].get()), digest, &size) != 1)
            ThrowDigestFailure(static_cast<TDigestKind>(i));
        // Only the `size` bytes written are rendered: SHA-256 gives 32 bytes, hence 64 digits.
        texts[i] = BytesToHex(std::span<const unsigned char>(digest, size));
    }
}
