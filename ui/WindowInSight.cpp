#include "WindowInSight.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <utility>

void BringIntoSight(QWidget& window, TAskAttention askAttention) {
    if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.raise();
    // Where a modal box is up, the activation goes on to the box, which takes the input.
    window.activateWindow();
    if (!askAttention) askAttention = [](QWidget& asking) { QApplication::alert(&asking); };
    // The window is the timer's context: gone, it cancels the check.
    QTimer::singleShot(ActivationAnswerMs, &window, [&window, ask = std::move(askAttention)] {
        if (window.isVisible() && !window.isActiveWindow()) ask(window);
    });
}
