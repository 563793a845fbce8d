#include "platform/FontFiles.h"

// Debian's fonts-wine carries Tahoma outside fontconfig's paths.
const char* const TahomaFontFiles[] = {
    "/usr/share/wine/fonts/tahoma.ttf",
    "/usr/share/wine/fonts/tahomabd.ttf",
    "/usr/share/fonts/truetype/msttcorefonts/tahoma.ttf",
    nullptr,
};
