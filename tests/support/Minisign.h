// Key pairs and signatures made by the real minisign program, for tests of release signatures.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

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
