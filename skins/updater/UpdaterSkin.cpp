#include "skins/updater/UpdaterSkin.h"

#include <QIcon>
#include <QString>

QIcon UpdaterSkin::UpdaterIcon() {
    // Qt's icon engine keeps, of the images of one size in an .ico, the one of most colours.
    return QIcon(QString::fromLatin1(IconFile));
}
