// Minisign's files made by the minisign program.
#include "support/Minisign.h"

#include <fstream>
#include <iterator>

// Makes the key pair `folder`/`name`.pub and .key. Public stays empty when minisign fails.
TMinisignKey MakeMinisignKey(const std::string& folder, const std::string& name) {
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
bool MinisignFile(const TMinisignKey& key, const std::string& path, const std::string& comment,
                  bool legacy) {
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
