/*
 * Loads Tahoma if the font database lacks it; the font is then chosen by asking that database
 * again, so registration must come first.
 */
#include "ui/Fonts.h"

#include "platform/FontFiles.h"

#include <QFont>
#include <QFontDatabase>

void RegisterWindowFont() {
    if (QFontDatabase::hasFamily("Tahoma")) return;
    // A null pointer ends the list; a file that fails to load is passed over.
    for (const char* const* file = TahomaFontFiles; *file; ++file)
        QFontDatabase::addApplicationFont(QString::fromLocal8Bit(*file));
}

QFont WindowFont() {
    QFont font(QFontDatabase::hasFamily("Tahoma") ? QStringLiteral("Tahoma")
                                                  : QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}
