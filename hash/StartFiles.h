// The files that a start of Sumstone names on its command line.
#pragma once

#include <QString>
#include <QStringList>

// The files named by `arguments` (the program's own name first, then what Qt left of the
// command line), as full paths in the order given: a relative name is taken from
// `currentFolder`, and no name is otherwise changed, so the log shows the path the user gave.
// Empty arguments name no file. Never throws.
QStringList StartFiles(const QStringList& arguments, const QString& currentFolder);
