/*
 * Converts paths to bytes and back through QFile's file name encoding.
 */
#include "SystemPath.h"

#include <QFile>

std::string SystemPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

std::vector<std::string> SystemPaths(const QStringList& paths) {
    std::vector<std::string> bytes;
    bytes.reserve(static_cast<size_t>(paths.size()));
    for (const QString& path : paths) bytes.push_back(SystemPath(path));
    return bytes;
}

// Bytes that do not decode are replaced, so SystemPath may not give the same bytes back.
QString FromSystem(const std::string& text) {
    return QFile::decodeName(QByteArray::fromStdString(text));
}
