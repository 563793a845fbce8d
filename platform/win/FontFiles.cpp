#include "platform/FontFiles.h"

// Windows carries Tahoma in its fonts folder, which the font system indexes already; these are
// for a system without it.
const char* const TahomaFontFiles[] = {
    "C:\\Windows\\Fonts\\tahoma.ttf",
    "C:\\Windows\\Fonts\\tahomabd.ttf",
    nullptr,
};
