// Minisign's files made by libsodium, where there is no minisign program.
#include "support/Minisign.h"

#include <sodium.h>

#include <array>
#include <fstream>
#include <iterator>

namespace {

std::string Base64(const unsigned char* bytes, size_t size) {
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating zero
    return text;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

bool WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out.flush());
}

// The secret key file here is the key id followed by libsodium's secret key: the test's own
// form, read only by MinisignFile.
constexpr size_t KeyIdSize = 8;

}  // namespace

// Makes the key pair `folder`/`name`.pub and .key. Public stays empty when that fails.
TMinisignKey MakeMinisignKey(const std::string& folder, const std::string& name) {
    TMinisignKey key{"", "", folder + "/" + name + ".key"};
    if (sodium_init() < 0) return key;
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey;
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey;
    std::array<unsigned char, KeyIdSize> id;
    crypto_sign_keypair(publicKey.data(), secretKey.data());
    randombytes_buf(id.data(), id.size());
    // "Ed", the key id and the public key, as the .pub file's second line holds them.
    std::string line = "Ed";
    line.append(reinterpret_cast<const char*>(id.data()), id.size());
    line.append(reinterpret_cast<const char*>(publicKey.data()), publicKey.size());
    const std::string base64 =
        Base64(reinterpret_cast<const unsigned char*>(line.data()), line.size());
    const std::string publicFile = "untrusted comment: minisign public key\n" + base64 + "\n";
    std::string secretFile(reinterpret_cast<const char*>(id.data()), id.size());
    secretFile.append(reinterpret_cast<const char*>(secretKey.data()), secretKey.size());
    if (!WriteAll(folder + "/" + name + ".pub", publicFile) ||
        !WriteAll(key.SecretPath, secretFile))
        return key;
    key.PublicFile = publicFile;
    key.Public = base64;
    return key;
}

// Signs the file at `path` into `path` + ".minisig" with `comment` as the trusted comment, in
// minisign's prehashed form (BLAKE2b-512 of the file signed) or its legacy one (the file
// signed). True when that succeeded.
bool MinisignFile(const TMinisignKey& key, const std::string& path, const std::string& comment,
                  bool legacy) {
    const std::string secretFile = ReadAll(key.SecretPath);
    if (sodium_init() < 0 || secretFile.size() != KeyIdSize + crypto_sign_SECRETKEYBYTES)
        return false;
    const auto* secret = reinterpret_cast<const unsigned char*>(secretFile.data()) + KeyIdSize;
    const std::string file = ReadAll(path);
    std::string message = file;
    if (!legacy) {
        std::array<unsigned char, crypto_generichash_BYTES_MAX> prehash;
        crypto_generichash(prehash.data(), prehash.size(),
                           reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                           nullptr, 0);
        message.assign(reinterpret_cast<const char*>(prehash.data()), prehash.size());
    }
    std::array<unsigned char, crypto_sign_BYTES> signature;
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secret);
    // The algorithm ("ED" prehashed, "Ed" legacy), the key id, the signature.
    std::string line = legacy ? "Ed" : "ED";
    line.append(secretFile, 0, KeyIdSize);
    line.append(reinterpret_cast<const char*>(signature.data()), signature.size());
    // The global signature covers the signature and the trusted comment.
    std::string global(reinterpret_cast<const char*>(signature.data()), signature.size());
    global += comment;
    std::array<unsigned char, crypto_sign_BYTES> globalSignature;
    crypto_sign_detached(globalSignature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(global.data()), global.size(),
                         secret);
    return WriteAll(path + ".minisig",
                    "untrusted comment: signature from minisign secret key\n" +
                        Base64(reinterpret_cast<const unsigned char*>(line.data()), line.size()) +
                        "\ntrusted comment: " + comment + "\n" +
                        Base64(globalSignature.data(), globalSignature.size()) + "\n");
}
