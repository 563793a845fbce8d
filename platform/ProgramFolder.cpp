/*
 * Qt knows this folder only once the application object exists.
 */
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QFile>

std::string ProgramFolder() {
    return QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString() + "/";
}
