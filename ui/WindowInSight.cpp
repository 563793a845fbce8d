#include "ui/WindowInSight.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <utility>

void BringIntoSight(QWidget& window, TAskAttention askAttention, TAfterAnswer afterAnswer) {
    if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.raise();
    // Where a modal box is up, the activation goes on to the box, which takes the input.
    window.activateWindow();
    if (!askAttention) askAttention = [](QWidget& asking) { QApplication::alert(&asking); };
    if (!afterAnswer) {
        afterAnswer = [](QWidget& answered, std::function<void()> look) {
            // The window is the timer's context: gone, it cancels the look.
            QTimer::singleShot(ActivationAnswerMs, &answered, std::move(look));
        };
    }
    afterAnswer(window, [&window, ask = std::move(askAttention)] {
        if (window.isVisible() && !window.isActiveWindow()) ask(window);
    });
}
