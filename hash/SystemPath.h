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
// Returns `path`, a path as Qt gives it (with "/" between names), as the system's bytes in the
// system's own form (NativePath: on Windows with "\"), as its shell would hand it over. Never
// throws but for memory.
std::string NativeSystemPath(const QString& path);
// Returns the system's bytes `text` (a path, or a text that holds one) as the window shows them.
// Never throws but for memory.
QString FromSystem(const std::string& text);
// Returns the system's bytes of the path that a file dialog returns as `shown`. A name that is
// no UTF-8 shows with U+FFFD in place of its bad bytes (in the log, say, where the user copies
// it from), which SystemPath cannot turn back: each part of the path that holds U+FFFD is looked
// up in its folder, and the one entry there that shows so (FromSystem) stands for it; an entry
// whose name is that text as it stands comes first. Where there is no such entry, or several, that
// part is SystemPath's, so the path names no file or the file that SystemPath names. The path comes
// in the system's own form, as NativeSystemPath gives it. Never throws but for memory.
std::string SystemPathShown(const QString& shown);
