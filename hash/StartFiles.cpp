#include "StartFiles.h"

#include <QDir>

QStringList StartFiles(const QStringList& arguments, const QString& currentFolder) {
    QStringList files;
    const QDir folder(currentFolder);
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (!arguments[i].isEmpty()) files << folder.absoluteFilePath(arguments[i]);
    return files;
}
