// The system's paths are bytes; the window shows them, and the presenter's texts that hold them,
// as text. One conversion each way, so that every path the window hands on and shows agrees.
#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// Returns `path` as the system's bytes. Never throws but for memory.
std::string SystemPath(const QString& path);
std::vector<std::string> SystemPaths(const QStringList& paths);
// Returns the system's bytes `text` (a path, or a text that holds one) as the window shows them.
// Never throws but for memory.
QString FromSystem(const std::string& text);
