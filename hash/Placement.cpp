/*
 * Measures the desktop and centres a window on it by plain arithmetic.
 */
#include "hash/Placement.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

QSize DesktopSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualSize() : QSize();
}

QPoint DesktopCentre(const QSize& desktop, const QSize& window) {
    // Desktop 1920x300, window 340x340: 790 across; down, -20 is raised to 0.
    return QPoint(std::max(0, (desktop.width() - window.width()) / 2),
                  std::max(0, (desktop.height() - window.height()) / 2));
}
