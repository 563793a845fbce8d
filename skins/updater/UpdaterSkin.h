// The updater window's background picture and the updater icon, carried inside the program by
// updaterskin.
#pragma once

class QIcon;

// Resource paths. Linking updaterskin is all it takes to have them.
namespace UpdaterSkin {
// background, 220 x 460: a JPEG shown at its natural size; load it with LoadJpeg (Jpeg.h).
inline constexpr char Background[] = ":/skins/updater/background.jpg";
// The updater icon: 16, 32, 48 and 64 pixels, each in 16 colours, 24-bit and 32-bit colour.
inline constexpr char IconFile[] = ":/skins/updater/SumstoneUpdater.ico";

// The updater icon for the application and its window, holding the 32-bit image of each size.
// Returns an icon without images only when Qt's ico reader is missing; never throws.
QIcon UpdaterIcon();
}  // namespace UpdaterSkin
