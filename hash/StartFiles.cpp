/*
 * Turns a command line into absolute paths, behind a leading mark that ChecksLists looks for.
 */
#include "StartFiles.h"

#include <QDir>

QStringList StartFiles(const QStringList& arguments, const QString& currentFolder) {
    QStringList files;
    const QDir folder(currentFolder);
    const bool check = arguments.size() > 1 && arguments[1] == CheckListsMark;
    for (qsizetype i = check ? 2 : 1; i < arguments.size(); ++i)
        if (!arguments[i].isEmpty()) files << folder.absoluteFilePath(arguments[i]);
    // A mark with no list after it gives an empty result, never the mark alone.
    if (check && !files.isEmpty()) files.prepend(CheckListsMark);
    return files;
}

bool ChecksLists(const QStringList& paths) {
    return !paths.isEmpty() && paths.front() == CheckListsMark;
}
