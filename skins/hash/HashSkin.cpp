#include "skins/hash/HashSkin.h"

#include "skins/hash/SumstoneVersion.h"

#include <QFile>
#include <QIcon>
#include <QString>

QIcon HashSkin::ProgramIcon() {
    // Qt's icon engine keeps, of the images of one size in an .ico, the one of most colours.
    return QIcon(QString::fromLatin1(IconFile));
}

QString HashSkin::AboutText() {
    QFile note(QString::fromLatin1(AboutNoteFile));
    QString text = QStringLiteral("Version ") + QString::fromLatin1(SumstoneVersion::FileVersion);
    if (note.open(QIODevice::ReadOnly))
        text += QLatin1Char('\n') + QString::fromLatin1(note.readAll()).trimmed();
    return text;
}
