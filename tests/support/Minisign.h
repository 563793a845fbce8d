// Key pairs and signatures made by the real minisign program, for tests of release signatures.
// Windows has no minisign program: there the same files are made in the test, by libsodium, in
// the program's formats (checked against the program itself on Linux).
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#ifdef _WIN32
#include <sodium.h>

#include <array>
#endif
#include <fstream>
#include <iterator>
#include <string>

// A minisign key pair in files, its secret key without a password.
struct TMinisignKey {
    std::string Public;      // the base64 line, as the updater's setting holds it
    std::string PublicFile;  // the whole .pub file
    std::string SecretPath;
};

// True when `program` ran with `arguments` and exited with 0 within 30 s.
inline bool RunsToSuccess(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

#ifdef _WIN32
namespace minisign_format {

inline std::string Base64(const unsigned char* bytes, size_t size) {
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating zero
    return text;
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline bool WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out.flush());
}

// The secret key file here is the key id followed by libsodium's secret key: the test's own
// form, read only by MinisignFile.
constexpr size_t KeyIdSize = 8;

}  // namespace minisign_format

// Makes the key pair `folder`/`name`.pub and .key. Public stays empty when that fails.
inline TMinisignKey MakeMinisignKey(const std::string& folder, const std::string& name) {
    using namespace minisign_format;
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
inline bool MinisignFile(const TMinisignKey& key, const std::string& path,
                         const std::string& comment, bool legacy = false) {
    using namespace minisign_format;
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
#else
// Makes the key pair `folder`/`name`.pub and .key. Public stays empty when minisign fails.
inline TMinisignKey MakeMinisignKey(const std::string& folder, const std::string& name) {
    const std::string pub = folder + "/" + name + ".pub";
    TMinisignKey key{"", "", folder + "/" + name + ".key"};
    if (!RunsToSuccess(QStringLiteral("minisign"), {"-G", "-W", "-p", QString::fromStdString(pub),
                                                    "-s", QString::fromStdString(key.SecretPath)}))
        return key;
    std::ifstream in(pub, std::ios::binary);
    key.PublicFile.assign(std::istreambuf_iterator<char>(in), {});
    const size_t second = key.PublicFile.find('\n') + 1;
    key.Public = key.PublicFile.substr(second, key.PublicFile.find('\n', second) - second);
    return key;
}

// Signs the file at `path` into `path` + ".minisig" with `comment` as the trusted comment, in
// minisign's prehashed form or its legacy one. True when minisign succeeded.
inline bool MinisignFile(const TMinisignKey& key, const std::string& path,
                         const std::string& comment, bool legacy = false) {
    QStringList arguments = {"-S",
                             "-s",
                             QString::fromStdString(key.SecretPath),
                             "-m",
                             QString::fromStdString(path),
                             "-t",
                             QString::fromStdString(comment)};
    if (legacy) arguments << "-l";
    return RunsToSuccess(QStringLiteral("minisign"), arguments);
}
#endif
