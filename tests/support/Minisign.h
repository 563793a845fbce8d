// Key pairs and signatures made by the real minisign program, for tests of release signatures
// (linux/Minisign.cpp). Windows has no minisign program: there the same files are made in the
// test, by libsodium, in the program's formats (win/Minisign.cpp, checked against the program
// itself on Linux).
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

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

// Makes the key pair `folder`/`name`.pub and .key. Public stays empty when that fails.
TMinisignKey MakeMinisignKey(const std::string& folder, const std::string& name);

// Signs the file at `path` into `path` + ".minisig" with `comment` as the trusted comment, in
// minisign's prehashed form (BLAKE2b-512 of the file signed) or its legacy one (the file
// signed). True when that succeeded.
bool MinisignFile(const TMinisignKey& key, const std::string& path, const std::string& comment,
                  bool legacy = false);
