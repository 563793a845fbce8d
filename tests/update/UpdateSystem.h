// What the update tests expect that differs between the systems, each given by
// linux/UpdateSystem.cpp or win/UpdateSystem.cpp.
#pragma once

#include <QStringList>

#include <optional>
#include <string>

// The name that the tests' server certificates give 127.0.0.1, and another name of it. On
// Windows the certificate names localhost: curl checks the names of a certificate that the
// authorities in $SSL_CERT_FILE signed itself, and takes host names only.
extern const std::string CertifiedName;
extern const std::string OtherName;

// Whether a certificate that no authority of the system's store signed is refused. Wine's
// Schannel takes it.
extern const bool UnknownAuthorityRefused;

// The system's reason, as a failure's text ends with it, for a file the user may not write.
extern const std::string AccessDeniedReason;

// sha256sum's manifest of the files `names` in `folder`: for each, its digest and two blanks
// before its name. None when it cannot be made.
std::optional<std::string> Sha256sumManifest(const std::string& folder, const QStringList& names);
