// The files that a start of Sumstone names on its command line.
#pragma once

#include <QString>
#include <QStringList>

// Put first in a start's files by `Sumstone --check LIST...`: the paths after it are checksum
// lists, each to be checked as a drop of the files it names. No full path reads so, so the mark
// travels with the paths when they are handed to the Sumstone that runs.
inline const QString CheckListsMark = QStringLiteral("--check");

// The files named by `arguments` (the program's own name first, then what Qt left of the
// command line), as full paths in the order given: a relative name is taken from
// `currentFolder`, and no name is otherwise changed, so the log shows the path the user gave.
// When the first argument is "--check", the rest are checksum lists and CheckListsMark comes
// first. Empty arguments name no file. Never throws.
QStringList StartFiles(const QStringList& arguments, const QString& currentFolder);

// True when `paths`, a start's files or those handed over, are checksum lists to check (they
// begin with CheckListsMark). Never throws.
bool ChecksLists(const QStringList& paths);
