/*
 * Converts paths between Qt's text and the system's bytes through QFile. Decoding can lose bytes,
 * so SystemPathShown rebuilds a shown path from left to right, and NameShownAs searches the folder
 * rebuilt so far for the one name that decodes to the shown text.
 */
#include "hash/SystemPath.h"

#include "platform/FolderListing.h"
#include "platform/PathForm.h"

#include <QFile>

#include <algorithm>

std::string SystemPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

std::string NativeSystemPath(const QString& path) { return NativePath(SystemPath(path)); }

std::vector<std::string> SystemPaths(const QStringList& paths) {
    std::vector<std::string> bytes;
    bytes.reserve(static_cast<size_t>(paths.size()));
    for (const QString& path : paths) bytes.push_back(SystemPath(path));
    return bytes;
}

QString FromSystem(const std::string& text) {
    return QFile::decodeName(QByteArray::fromStdString(text));
}

namespace {

// The name in `folder` (the system's bytes, "" for the current folder) that a dialog shows as
// `shown`, or `bytes` (shown's SystemPath) where there is none or it is not the only one.
std::string NameShownAs(const std::string& folder, const QString& shown, std::string bytes) {
    const std::vector<std::string> names = NamesInFolder(folder.empty() ? "." : folder);
    if (std::find(names.begin(), names.end(), bytes) != names.end()) return bytes;
    const std::string* found = nullptr;
    for (const std::string& name : names) {
        if (FromSystem(name) != shown) continue;
        // Names that differ only in a bad byte can decode alike, so a second match means none is
        // chosen.
        if (found != nullptr) return bytes;
        found = &name;
    }
    return found != nullptr ? *found : bytes;
}

}  // namespace

std::string SystemPathShown(const QString& shown) {
    if (!shown.contains(QChar::ReplacementCharacter)) return NativeSystemPath(shown);
    std::string path;
    const QStringList parts = shown.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        // The slash goes on before the lookup: for "/a" the folder searched is then "/", where ""
        // would mean the current folder. Later parts are looked up under the real bytes found
        // here.
        if (i > 0) path += '/';
        std::string bytes = SystemPath(parts[i]);
        if (parts[i].contains(QChar::ReplacementCharacter))
            bytes = NameShownAs(path, parts[i], std::move(bytes));
        path += bytes;
    }
    return NativePath(std::move(path));
}
