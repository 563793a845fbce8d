/*
 * Supplies the update tests with this system's values and builds the manifest in process, one line
 * per name in the order given.
 */
#include "UpdateSystem.h"

#include "support/FileBytes.h"
#include "update/ReleaseTrust.h"

#include <QByteArray>
#include <QString>

const std::string CertifiedName = "localhost";
const std::string OtherName = "127.0.0.1";

const bool UnknownAuthorityRefused = false;

const std::string AccessDeniedReason = "Access denied";

// No sha256sum here: its lines written out in the test.
std::optional<std::string> Sha256sumManifest(const std::string& folder, const QStringList& names) {
    std::string lines;
    for (const QString& name : names) {
        TSha256Hasher hasher;
        // The name is appended directly, so the folder must end in a separator: "t/" and "a.txt"
        // give "t/a.txt".
        hasher.Update(ReadBytes(folder + name.toStdString()));
        const TSha256 digest = hasher.Finish();
        // The 32 digest bytes become 64 lowercase hex digits.
        lines += QByteArray(reinterpret_cast<const char*>(digest.data()), digest.size())
                     .toHex()
                     .toStdString() +
                 "  " + name.toStdString() + "\n";
    }
    return lines;
}
