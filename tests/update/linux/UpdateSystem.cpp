/*
 * Supplies the update tests with this system's host names and expected error text, and has
 * sha256sum run inside the given folder to make a manifest.
 */
#include "UpdateSystem.h"

#include <QProcess>
#include <QString>

const std::string CertifiedName = "127.0.0.1";
const std::string OtherName = "localhost";

const bool UnknownAuthorityRefused = true;

const std::string AccessDeniedReason = "Permission denied";

// Made by GNU sha256sum itself, as the publisher's script makes it.
std::optional<std::string> Sha256sumManifest(const std::string& folder, const QStringList& names) {
    QProcess sha256sum;
    sha256sum.setWorkingDirectory(QString::fromStdString(folder));
    sha256sum.start(QStringLiteral("sha256sum"), names);
    // A failed start, a timeout or one unreadable file gives no manifest at all, not a partial
    // one.
    if (!sha256sum.waitForFinished(10000) || sha256sum.exitCode() != 0) return std::nullopt;
    return sha256sum.readAllStandardOutput().toStdString();
}
