// Where Sumstone's windows first appear: the middle of the desktop that spans all monitors.
#pragma once

#include <QPoint>
#include <QSize>

// The size of the desktop: the area that spans all monitors. Empty when there is no screen.
// Never throws.
QSize DesktopSize();

// The top-left corner of a window of size `window` centred on a desktop of size `desktop`:
// half of what is left over on each axis, in whole pixels rounded down, never below 0 (a window
// larger than the desktop starts at its top-left corner). Never throws.
QPoint DesktopCentre(const QSize& desktop, const QSize& window);
